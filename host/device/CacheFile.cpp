/*
 * Reads, writes and prunes cache files, and derives a number that identifies the running program's
 * build. Writing goes through a temporary file and a rename, so a reader sees either the old file
 * or the complete new one. Pruning treats files that share a name prefix as versions of the same
 * cache and removes the oldest.
 */
#include "host/device/CacheFile.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace hp {

void PruneOtherBuilds(const std::filesystem::path& file, size_t kept) {
    const std::string own = file.filename().string();
    // The literal only supplies a length: 16 characters plus ".bin", 20 in all. What stands before
    // them is the prefix shared by the other builds' files.
    const size_t build = std::string_view("0000000000000000.bin").size();
    if (own.size() < build) return;
    const std::string prefix = own.substr(0, own.size() - build);
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> others;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(file.parent_path(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code timeError;
        if (name != own && name.starts_with(prefix) && name.ends_with(".bin"))
            others.emplace_back(it->last_write_time(timeError), it->path());
    }
    if (others.size() < kept) return;
    std::sort(others.begin(), others.end());
    // The file itself counts towards the number kept. With kept at 3 and five others, the three
    // oldest go, and two remain beside it.
    for (size_t i = 0; i + kept <= others.size(); ++i) std::filesystem::remove(others[i].second, ec);
}

uint64_t CacheChecksum(const unsigned char* p, size_t n) {
    CacheHasher h;
    h.Bytes(p, n);
    return h.Result();
}

bool WriteCacheFile(const std::filesystem::path& file, const std::vector<unsigned char>& bytes,
                    std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A failure here isn't checked, because opening the temporary file then fails and reports the
    // error.
    fs::create_directories(file.parent_path(), ec);
    static std::atomic<unsigned> counter{0};
    fs::path tmp = file;
    // Process id and counter together keep concurrent writers, in this process or another, off
    // each other's temporary file.
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The call stands before "&& ok" so that it runs even after a failure; for fclose below this
    // is what prevents a leaked handle.
    ok = std::fflush(f) == 0 && ok;
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    ok = ::fsync(::fileno(f)) == 0 && ok;
    if (!ok) error = std::strerror(errno);
    ok = std::fclose(f) == 0 && ok;
    if (ok) {
        fs::rename(tmp, file, ec);
        if (ec) {
            error = ec.message();
            ok = false;
        }
    }
    if (!ok) fs::remove(tmp, ec);
    return ok;
}

// On failure the buffer is left empty. An empty file also gives an empty buffer but returns true,
// so only the result tells them apart.
bool ReadCacheFile(const std::filesystem::path& file, std::vector<unsigned char>& bytes) {
    bytes.clear();
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok) bytes.clear();
    return ok;
}

namespace {

// The GNU build id note of the program itself (the first object the loader lists).
int FindBuildId(dl_phdr_info* info, size_t, void* out) {
    auto& id = *static_cast<uint64_t*>(out);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        // The loader hands out where the program lies as a number.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
        const unsigned char* end = at + ph.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const unsigned char* name = at + sizeof note;
            // Name and descriptor are each padded to a multiple of 4 bytes: a size of 5 takes up
            // 8.
            const unsigned char* desc = name + ((note.n_namesz + 3) & ~3u);
            const unsigned char* next = desc + ((note.n_descsz + 3) & ~3u);
            // A note that claims to run past its segment ends the walk before its contents are
            // read.
            if (next > end) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
                note.n_descsz > 0) {
                CacheHasher h;
                h.Bytes(desc, note.n_descsz);
                id = h.Result() | 1;  // never 0, which means "unknown"
                return 1;
            }
            at = next;
        }
    }
    return 1;  // only the program itself counts, not its libraries
}

}  // namespace

uint64_t ProgramBuildId() {
    // The search runs once, on the first call, and its result is kept. Without a build id note it
    // stays 0.
    static const uint64_t id = [] {
        uint64_t found = 0;
        dl_iterate_phdr(FindBuildId, &found);
        return found;
    }();
    return id;
}

}  // namespace hp
