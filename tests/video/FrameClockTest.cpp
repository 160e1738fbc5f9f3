// Frame places on the 1/25 s grid from stream time (16384 packet slots a second).
#include <gtest/gtest.h>

#include <vector>

#include "video/FrameClock.h"

namespace quorvix {
namespace {

struct ClockCase {
    const char* name;
    std::vector<std::uint64_t> slots;
    std::vector<std::int64_t> places;
};

class FrameClockCases : public ::testing::TestWithParam<ClockCase> {};

TEST_P(FrameClockCases, PlacesFrames) {
    FrameClock clock;
    std::vector<std::int64_t> places;
    for (const std::uint64_t slot : GetParam().slots) places.push_back(clock.place(slot));
    EXPECT_EQ(places, GetParam().places);
}

INSTANTIATE_TEST_SUITE_P(
    StreamTimes, FrameClockCases,
    ::testing::Values(
        // Two fields apart (655.36 slots), from a start that is not on the grid.
        ClockCase{"EveryOtherField", {300, 955, 1611, 2266, 2922}, {0, 1, 2, 3, 4}},
        // The nearest grid point: 0.6 of a frame late is the next place, 0.4 is not.
        ClockCase{"NearestPoint", {0, 655 + 262, 2 * 655 + 393, 4 * 655 + 270}, {0, 1, 3, 4}},
        // Two frames nearer than a frame apart still get places one apart.
        ClockCase{"SamePointTwice", {0, 100, 200, 1966}, {0, 1, 2, 3}},
        // Lost stream time: the frame before it stays longer.
        ClockCase{"LostTime", {0, 655, 10 * 16384 + 655}, {0, 1, 251}},
        // Time going back: the frame is shown next and the count goes on from it.
        ClockCase{"TimeGoesBack", {100000, 100655, 50000, 50655, 52621}, {0, 1, 2, 3, 6}},
        // Stream times past 2^32 slots (three days) keep their precision.
        ClockCase{"LongRun", {1ull << 40, (1ull << 40) + 655, (1ull << 40) + 1311}, {0, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix
