// Per packet the renderers of modes 0 to 5, and the adaptive picture's, allocate nothing. It
// counts every C++ allocation with tests/support's allocation counter.
#include <gtest/gtest.h>

#include "tests/render/RenderRig.h"
#include "tests/support/AllocationCounter.h"

namespace quorvix {
namespace {

using test::allocationCount;

TEST(RenderAllocation, NothingPerPacketAfterTheFirst) {
    for (std::int32_t runMode = 0; runMode < 6; ++runMode) {
        test::Rig rig(runMode);
        rig.feed(0, 0);  // makes the picture
        const long afterFirst = allocationCount();
        // Two whole groups of fields, so every mode draws in some of them.
        for (std::int32_t field = 1; field <= 24; ++field) {
            for (std::int32_t line = 0; line < 312; ++line) {
                rig.packetBytes[4 + static_cast<std::size_t>(line % 59)] = static_cast<std::uint8_t>(field * line);
                rig.feed(field, line);
            }
        }
        EXPECT_EQ(allocationCount(), afterFirst) << "mode " << runMode;
        EXPECT_GT(rig.nonBlack(), 0) << "mode " << runMode << " drew nothing";
    }
}

TEST(RenderAllocation, TheAdaptivePictureNothingPerPacketAfterTheFirst) {
    for (const std::int32_t runMode : {6, 3}) {
        test::Rig rig(runMode, 0, stdout, true);
        rig.feed(0, 0);  // makes the picture, its cells and its workers
        const long afterFirst = allocationCount();
        for (std::int32_t field = 1; field <= 12; ++field) {
            for (std::int32_t line = 0; line < 312; ++line) {
                rig.packetBytes[4 + static_cast<std::size_t>(line % 59)] = static_cast<std::uint8_t>(field * line);
                rig.feed(field, line);
            }
        }
        EXPECT_EQ(allocationCount(), afterFirst) << "mode " << runMode;
        EXPECT_EQ(rig.sink.presents, 6) << "mode " << runMode;  // at line 20 of fields 1, 3, ..., 11
        EXPECT_GT(rig.nonBlack(), 0) << "mode " << runMode << " drew nothing";
    }
}

}  // namespace
}  // namespace quorvix
