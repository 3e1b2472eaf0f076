#pragma once
// A system library opened on the first call into it rather than linked, so a process that never
// uses it does not pay to map and relocate it (and what it pulls in). The forwarders of SDL2,
// OpenAL, GL ES and EGL resolve their functions through one of these.

#include <string>

namespace hp {

class OpenedLibrary {
public:
    // Opens `file` (a shared library's name); `name` is what a failure calls it.
    OpenedLibrary(const char* file, const char* name);
    OpenedLibrary(const OpenedLibrary&) = delete;
    OpenedLibrary& operator=(const OpenedLibrary&) = delete;

    // The library's function `symbol`, or null when the library or the function is missing.
    template <class F>
    F Resolve(const char* symbol) const {
        return reinterpret_cast<F>(Symbol(symbol));
    }

    // Why the library could not be opened; null when it is open.
    const char* Failure() const { return _handle ? nullptr : _failure.c_str(); }

private:
    void* Symbol(const char* symbol) const;

    void* _handle = nullptr;
    std::string _failure;
};

}  // namespace hp

// One forwarder: a C function `name` with the library's calling convention `conv` that calls the
// library's own on first use resolved from `lib` (an OpenedLibrary), or answers `fallback` when the
// library or the function is missing. Parameter and argument lists are spliced in whole.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define HP_FORWARD(lib, conv, ret, name, params, args, fallback)        \
    extern "C" ret conv name params {                                   \
        static const auto real = (lib).Resolve<decltype(&name)>(#name); \
        if (!real) return fallback;                                     \
        return real args;                                               \
    }
// NOLINTEND(bugprone-macro-parentheses)
