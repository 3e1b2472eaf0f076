// The store file as found on disk: any bytes open as a store (sound, moved aside, or read as it
// is), which then reads and writes; a moved-aside copy is the original byte for byte.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/prefs/SqlitePrefStore.h"
#include "platform/PrefStore.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("hp-fuzz-store-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(dir / "prefs.sqlite3", std::ios::binary) << bytes;

    hp::OpenPrefStore(dir);
    hp::PrefStore::GetInt("SavePoint");
    hp::PrefStore::GetString("VAN_pos");
    if (!hp::PrefStore::SetInt("SavePoint", 5) || hp::PrefStore::GetInt("SavePoint") != 5) std::abort();
    const fs::path aside = hp::ActivePrefStore().MovedAside();
    hp::ClosePrefStore();
    if (!aside.empty()) {
        std::ifstream in(aside, std::ios::binary);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (kept != bytes) std::abort();
    }
    return 0;
}
