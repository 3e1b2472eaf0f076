/*
 * Wraps dlopen and dlsym so that a failed open leaves a readable message and later lookups in that
 * library give null.
 */
#include "host/OpenedLibrary.h"

#include <dlfcn.h>

namespace hp {

OpenedLibrary::OpenedLibrary(const char* file, const char* name)
    : _handle(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
    if (!_handle) {
        const char* why = dlerror();
        _failure = std::string(name) + " cannot be loaded (" + (why ? why : file) + ")";
    }
}

void* OpenedLibrary::Symbol(const char* symbol) const { return _handle ? dlsym(_handle, symbol) : nullptr; }

}  // namespace hp
