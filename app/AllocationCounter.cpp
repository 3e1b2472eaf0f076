// Counts the game's heap allocations for the debug overlay (F3), which shows how many a frame
// made: play should make none in steady state.
#include <atomic>
#include <cstdlib>
#include <new>

#include "host/render/gl/GlDebugOverlay.h"

namespace {
std::atomic<uint64_t> g_count{0};
uint64_t Count() { return g_count.load(std::memory_order_relaxed); }
const bool g_registered = (hp::gl::GlDebugOverlay::SetAllocationCounter(&Count), true);
}  // namespace

void* operator new(std::size_t n) {
    g_count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
