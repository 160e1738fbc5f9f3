/*
 * Opens a shared library at run time and fills a table of function pointers from it, one lookup
 * per name in QUORVIX_PIPEWIRE_FUNCTIONS, with the process-wide table built on first use.
 */
#include "camera/PipewireLibrary.h"

#include <dlfcn.h>

#include <type_traits>

namespace quorvix {

bool loadPipewireLibrary(const char* soname, PipewireLibrary& library, std::string& error) {
    // RTLD_NOW finds a missing symbol here, not at the first call.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = std::string("cannot load ") + soname + " (" + (why != nullptr ? why : "not found") + ")";
        return false;
    }
    const auto find = [&](const char* name, auto& entry) {
        // After the first missing symbol the remaining lookups do nothing, so error names that
        // one.
        if (!error.empty()) return;
        void* symbol = dlsym(handle, name);
        if (symbol == nullptr) {
            error = std::string(soname) + " has no " + name;
            return;
        }
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(symbol);
    };
    // find does nothing while error holds text, so a message left in it by the caller would stop
    // the lookups.
    error.clear();
#define QUORVIX_PIPEWIRE_FIND(name) find(#name, library.name);
    QUORVIX_PIPEWIRE_FUNCTIONS(QUORVIX_PIPEWIRE_FIND)
#undef QUORVIX_PIPEWIRE_FIND
    if (!error.empty()) return false;
    library.pw_init(nullptr, nullptr);
    return true;
}

const PipewireLibrary* pipewireLibrary(std::string& error) {
    struct Loaded {
        PipewireLibrary functions;
        std::string error;
        bool ok = false;
    };
    // Initialised once even when threads race here; a failure is kept too, so later calls return
    // the same error without retrying.
    static const Loaded loaded = [] {
        Loaded result;
        result.ok = loadPipewireLibrary(QUORVIX_LIBPIPEWIRE, result.functions, result.error);
        return result;
    }();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace quorvix
