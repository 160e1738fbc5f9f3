/*
 * Gives every caller the same console, built on the first call over a null-device stream.
 */
#include "fuzz/FuzzConsole.h"

#include <cstdio>
#include <cstdlib>

namespace quorvix::fuzz {

Console& nullConsole() {
    // Opened once per process, so repeated calls do not use up file descriptors.
    static std::FILE* const sink = [] {
        std::FILE* file = std::fopen("/dev/null", "w");
        if (file == nullptr) std::abort();
        return file;
    }();
    static Console console(sink);
    return console;
}

}  // namespace quorvix::fuzz
