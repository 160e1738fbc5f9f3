// The emulated-grabber tests run under umockdev's preload, which must be in place when the
// process starts: without it the test program starts itself again with the preload set.
// Programs it spawns inherit the preload and the testbed's UMOCKDEV_DIR.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";

bool preloaded() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::string(preload).find(kPreload) != std::string::npos;
}

void prepend(const char* name, const std::string& value, const char* separator) {
    const char* old = std::getenv(name);
    const std::string joined = old != nullptr && *old != '\0' ? value + separator + old : value;
    setenv(name, joined.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (!preloaded()) {
        prepend("LD_PRELOAD", kPreload, ":");
        // An AddressSanitizer build would refuse to start with another library ahead of it.
        prepend("ASAN_OPTIONS", "verify_asan_link_order=0", ":");
        execv("/proc/self/exe", argv);
        std::perror("cannot restart under umockdev's preload");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
