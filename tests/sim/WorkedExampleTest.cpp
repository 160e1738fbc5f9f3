// The device's bytes for mode 0, eps 0, no noise, from field 0, against the worked example.
#include <gtest/gtest.h>

#include <map>

#include "sim/LineTiming.h"
#include "tests/sim/SimStream.h"

namespace quorvix {
namespace {

using test::burstWordOf;
using test::int32At;

// One emulated run serves every test of the suite: the slots are captured once, before the first
// test, and the tests only read them, so they can run in any order. Asking line() for a packet
// beyond the capture throws std::out_of_range instead of reading past the end.
class WorkedExample : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        auto scene = loadScene("card", error);
        ASSERT_TRUE(scene);
        VirtualDevice device(SimOptions{}, std::move(*scene));
        ASSERT_TRUE(test::startStream(device, 0));
        // Copied out of the run because `device` is local to this function; the tests see only
        // these stored slots.
        slots = new test::Slots(test::readSlots(device, 400));
    }
    static void TearDownTestSuite() { delete slots; }
    static const test::Packet& line(std::size_t n) { return slots->packets.at(n); }
    static test::Slots* slots;
};
test::Slots* WorkedExample::slots = nullptr;

TEST(LineTimingExample, StartsAndStepsOfTheFirstLines) {
    struct Row { std::int64_t t, u; int st; };
    const std::map<int, Row> expected = {{0, {-1, 0, -1}}, {1, {2304, 2304, +1}}, {2, {4607, 4608, -1}},
                                         {3, {6912, 6912, +1}}, {7, {16128, 16128, +1}}};
    LineTiming timing(0.0, 0);
    // advance() runs after the body, so `timing` stands at line n inside it. The grid error is
    // checked for all eight lines, also those without a row.
    for (int n = 0; n <= 7; ++n, timing.advance()) {
        EXPECT_DOUBLE_EQ(timing.gridError(), 0.0) << "line " << n;
        const auto it = expected.find(n);
        if (it == expected.end()) continue;
        EXPECT_EQ(timing.start(), it->second.t) << "line " << n;
        EXPECT_EQ(timing.gridStart(), it->second.u) << "line " << n;
        EXPECT_EQ(timing.step(), it->second.st) << "line " << n;
    }
}

TEST_F(WorkedExample, FieldStartStatusBlock) {
    const test::Packet& p = line(0);
    EXPECT_EQ(p[0], 0x03);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(burstWordOf(p), 0xFFFF);
    EXPECT_EQ(int32At(p, 8), 0);        // fieldNumber
    EXPECT_EQ(p[12], 0);                // samplePosition
    EXPECT_EQ(int32At(p, 16), 0);       // overrunCount
    EXPECT_EQ(int32At(p, 28), 744);     // hsyncMin
    EXPECT_EQ(int32At(p, 32), 1117);    // hsyncThreshold
    EXPECT_EQ(int32At(p, 36), 0);       // linePeriodOffset
    EXPECT_EQ(int32At(p, 44), 1489);    // refBlank
    EXPECT_EQ(int32At(p, 48), 467046);  // burstPower
    for (std::size_t i : {4, 5, 6, 7, 13, 14, 15, 20, 24, 40, 52, 56, 60, 63}) EXPECT_EQ(p[i], 0) << "byte " << i;
}

TEST_F(WorkedExample, FlagsOfTheFirstLines) {
    const std::map<int, int> flags = {{1, 0x0D}, {2, 0x01}, {3, 0x0D}, {7, 0x0D}};
    for (const auto& [n, f] : flags) EXPECT_EQ(line(static_cast<std::size_t>(n))[0], f) << "line " << n;
}

TEST_F(WorkedExample, BurstBlankingAndTheFirstBursts) {
    for (std::size_t n = 1; n <= 6; ++n) EXPECT_EQ(burstWordOf(line(n)), 0xFFFF) << "line " << n;
    EXPECT_EQ(burstWordOf(line(7)), 0x2E6D);
    EXPECT_EQ(burstWordOf(line(8)), 0xCCE9);
}

TEST_F(WorkedExample, GreyRampLineScaleAndSamples) {
    const test::Packet& p = line(100);
    // The high nibble is the gain, the low nibble the offset in units of 256: 5 * 256 = 1280. The
    // first code, 0x1A = 26, thus stands for 1280 + 26 * 8 = 1488.
    EXPECT_EQ(p[1], 0x85);  // G = 8, O = 1280
    const std::uint8_t bytes[8] = {0x1A, 0x1F, 0x20, 0x26, 0x2D, 0x28, 0x37, 0x33};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(p[4 + i], bytes[i]) << "sample " << i;
    EXPECT_EQ(p[63], 0);
}

TEST_F(WorkedExample, IdleSlots) {
    ASSERT_GE(slots->idleSlots.size(), 2u);
    EXPECT_EQ(slots->idleSlots[0], 1);
    EXPECT_EQ(slots->idleSlots[1], 22);
}

}  // namespace
}  // namespace quorvix
