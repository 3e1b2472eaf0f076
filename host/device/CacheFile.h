#pragma once
// Files of the cache folder: data the game can make again (navigation meshes, scenes read and
// checked), kept so the next run need not. A file is written whole under a temporary name and
// then renamed, so a run killed while writing never leaves half a file behind; its reader checks
// the trailing checksum and treats anything else as a miss.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace hp {

// A fast, stable 64-bit hash: the same bytes give the same value in every run and build.
struct CacheHasher {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    static uint64_t Mix(uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return x;
    }
    void Word(uint64_t w) { h = (h ^ Mix(w)) * 0x100000001b3ull + 0x632be59bd9b4e019ull; }
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        Word(n);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, b + i, 8);
            Word(w);
        }
        uint64_t tail = 0;
        if (n > i) std::memcpy(&tail, b + i, n - i);
        Word(tail);
    }
    template <class T>
    void Value(const T& v) {
        Bytes(&v, sizeof v);
    }
    uint64_t Result() const { return Mix(h); }
};

uint64_t CacheChecksum(const unsigned char* p, size_t n);

// Writes `bytes` to `file` whole (temporary name, flushed to disk, renamed); false with `error`.
bool WriteCacheFile(const std::filesystem::path& file, const std::vector<unsigned char>& bytes,
                    std::string& error);

// Of the files beside `file` that differ from it only in the build named at the end of their names
// (`...-<16 hex digits>.bin`), keeps the `kept - 1` last written and removes older ones: builds
// run in turn (worktrees, a release beside a developer's build) keep their own files rather than
// rewrite one another's, and a developer's many builds do not pile up.
void PruneOtherBuilds(const std::filesystem::path& file, size_t kept);

// The bytes of `file`; false when it cannot be read.
bool ReadCacheFile(const std::filesystem::path& file, std::vector<unsigned char>& bytes);

// Identifies the running program's build (its linker build id); 0 when it has none, and then
// nothing that depends on the program's own code may be cached.
uint64_t ProgramBuildId();

}  // namespace hp
