// Per packet the renderers of modes 0 to 5 allocate nothing, and a line store that cannot
// be had ends the run with its message. It counts every C++ allocation
// with tests/support's allocation counter.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>

#include "tests/render/RenderRig.h"
#include "tests/support/AllocationCounter.h"

namespace quorvix {
namespace {

using test::allocationCount;
using test::kSanitized;

TEST(RenderAllocation, NothingPerPacketAfterTheFirst) {
    for (std::int32_t runMode = 0; runMode < 6; ++runMode) {
        test::Rig rig(runMode);
        ASSERT_TRUE(rig.feed(0, 0));  // opens the window and allocates the store
        const long afterFirst = allocationCount();
        // Two whole groups of fields, so every mode draws in some of them.
        for (std::int32_t field = 1; field <= 24; ++field) {
            for (std::int32_t line = 0; line < 312; ++line) {
                rig.packetBytes[4 + static_cast<std::size_t>(line % 59)] = static_cast<std::uint8_t>(field * line);
                ASSERT_TRUE(rig.feed(field, line));
            }
        }
        EXPECT_EQ(allocationCount(), afterFirst) << "mode " << runMode;
        EXPECT_GT(rig.nonBlack(), 0) << "mode " << runMode << " drew nothing";
    }
}

// Bytes of address space in use now (VmSize).
std::size_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * 4096;
}

TEST(RenderAllocation, StoreThatCannotBeHadEndsTheRun) {
    if (kSanitized) GTEST_SKIP() << "an address-space limit does not combine with a sanitizer's shadow memory";
    const auto renderUnderLimit = [] {
        // Room for the window, not for the store's 40-odd MiB.
        struct rlimit limit {};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = addressSpaceInUse() + (16u << 20);
        setrlimit(RLIMIT_AS, &limit);
        test::Rig rig(1, 0, stderr);
        const bool goesOn = rig.feed(0, 0);
        std::_Exit(!goesOn && !rig.decoder.store.allocated() && rig.renderer.imageWindow() != nullptr ? 3 : 4);
    };
    EXPECT_EXIT(renderUnderLimit(), testing::ExitedWithCode(3), "^quorvix: out of memory for the line store\n$");
}

}  // namespace
}  // namespace quorvix
