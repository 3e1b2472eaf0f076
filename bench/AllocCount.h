#pragma once
// Counts heap allocations, by operator new and by malloc, so a benchmark can report them per
// frame (there should be none in steady state). Include it in one benchmark program only: it
// replaces the program's allocator entry points.

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// glibc's own allocator, under the names it keeps for programs that replace malloc.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<uint64_t> g_news{0}, g_mallocs{0};
[[maybe_unused]] uint64_t Allocs() { return g_news.load() + g_mallocs.load(); }
// While above 0, that many allocations print where they come from (a benchmark sets it to find
// an allocation it should not see). Call backtrace once before: its first call allocates.
std::atomic<int> g_traceLeft{0};
void Trace() {
    if (g_traceLeft.load(std::memory_order_relaxed) <= 0 || g_traceLeft.fetch_sub(1) <= 0) return;
    void* frames[24];
    const int n = backtrace(frames, 24);
    static const char kLine[] = "---- allocation\n";
    (void)!write(2, kLine, sizeof kLine - 1);
    backtrace_symbols_fd(frames, n, 2);
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    Trace();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t m) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    Trace();
    return __libc_calloc(n, m);
}
void* realloc(void* p, std::size_t n) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    Trace();
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

void* operator new(std::size_t n) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    Trace();
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    Trace();
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = __libc_memalign(static_cast<std::size_t>(a), n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
