#pragma once
// Navigation meshes kept once built: a mesh is known by a hash of the geometry it was made from
// and the build settings, and kept in memory for the run and in a file of the cache folder for
// the next runs. A scene load finds its mesh here and builds only on a miss; a damaged or foreign
// file is rebuilt (and rewritten) with one log line. Files are written whole under a temporary
// name and then renamed, so a run killed while writing never leaves half a file behind.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/navigation/NavMeshBuilder.h"

namespace hp {

class NavMeshCache {
public:
    // The key of a build: changes with any vertex, triangle or setting.
    static uint64_t Key(const NavBuildInput& input, const NavBuildConfig& config);

    // A mesh is never changed once made, so the scenes that use it and the cache share one.
    using SharedMesh = std::shared_ptr<dtNavMesh>;

    // The mesh for `key` from memory or the cache folder, else built by `build` and kept. A
    // build that finds nothing walkable is kept too (as no mesh). A mesh read back is kept
    // whole, so the next scene of the same geometry takes it as it is.
    template <class Build>
    static SharedMesh Get(uint64_t key, Build&& build) {
        SharedMesh mesh;
        if (Find(key, mesh)) return mesh;
        NavMeshPtr built = build();
        Store(key, built.get());
        return built;
    }

    // The mesh key of a layout of colliders (NavigationSystem::LayoutKey) met before, in this
    // run or in an earlier run of this same build (a file of the cache folder).
    static bool KeyOfLayout(uint64_t layout, uint64_t& key);
    static void RememberLayout(uint64_t layout, uint64_t key);

    // Where the files go; empty keeps meshes in memory only (the tests' default).
    static void SetFolder(std::filesystem::path folder);
    static const std::filesystem::path& Folder();
    static std::filesystem::path FileOf(uint64_t key);
    static std::filesystem::path FileOfLayout(uint64_t layout);
    // Forgets what is kept in memory (tests of the file cache).
    static void ClearMemory();

    // What a run found, for tests and the benchmarks.
    struct Counts {
        int memoryHits = 0, fileHits = 0, builds = 0, damaged = 0;
        int layoutFileHits = 0;  // layouts whose mesh key came from a file
    };
    static Counts& Stats();

    // The serialised form of a mesh (its settings and tiles): none for no mesh.
    using Blob = std::vector<unsigned char>;
    static std::shared_ptr<const Blob> Serialise(uint64_t key, const dtNavMesh* mesh);
    // None when the bytes are not a whole mesh of this build with this key.
    static NavMeshPtr Deserialise(uint64_t key, const Blob& blob, bool* empty = nullptr);

private:
    static bool Find(uint64_t key, SharedMesh& out);
    static void Store(uint64_t key, const dtNavMesh* mesh);
};

}  // namespace hp
