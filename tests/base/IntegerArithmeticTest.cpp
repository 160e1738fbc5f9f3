// Floored division and the wrapping 32- and 16-bit steps at the edges where plain C++ would
// round toward zero, overflow or be undefined.
#include "base/IntegerArithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quorvix {
namespace {

constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

struct FloorCase {
    std::int64_t a, b, quotient, rest;
};

TEST(IntegerArithmetic, FloorDivisionAndModForEverySignAndAtTheLimits) {
    const FloorCase cases[] = {
        {7, 2, 3, 1},
        {-7, 2, -4, 1},
        {7, -2, -4, -1},
        {-7, -2, 3, -1},
        {-8, 2, -4, 0},   // exact: no correction
        {0, 5, 0, 0},
        {-1, 8, -1, 7},   // the field before field 0 lies in block -1
        {-3, 4, -1, 1},
        {kMax64, 2, kMax64 / 2, 1},
        {kMin64, 3, -3074457345618258603, 1},  // floor(-2^63 / 3) times 3 is below -2^63
        {kMin64, -(std::int64_t{1} << 62), 2, 0},
        {kMin64 + 1, -(std::int64_t{1} << 62), 1, 1 - (std::int64_t{1} << 62)},
        {kMax64, -1, -kMax64, 0},
    };
    for (const FloorCase& c : cases) {
        EXPECT_EQ(floorDiv(c.a, c.b), c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ(floorMod(c.a, c.b), c.rest) << c.a << " mod " << c.b;
    }
}

TEST(IntegerArithmetic, WrappingStepsGoRoundThe32BitCircle) {
    EXPECT_EQ(wrappingAdd(kMax32, 1), kMin32);
    EXPECT_EQ(wrappingAdd(kMin32, kMin32), 0);
    EXPECT_EQ(wrappingAdd(-5, 3), -2);
    EXPECT_EQ(wrappingSub(kMin32, 1), kMax32);
    EXPECT_EQ(wrappingSub(0, kMin32), kMin32);
    EXPECT_EQ(wrappingSub(200, 250), -50);
    EXPECT_EQ(wrappingMul(65536, 65536), 0);
    EXPECT_EQ(wrappingMul(kMin32, -1), kMin32);
    EXPECT_EQ(wrappingMul(-3, 7), -21);
    EXPECT_EQ(wrappingMul(1000000, 3300), -994967296);  // 3.3e9 mod 2^32, read as signed
}

TEST(IntegerArithmetic, WrapKeepsTheLowBitsAsASignedValue) {
    EXPECT_EQ(wrapToInt32(std::int64_t{1} << 31), kMin32);
    EXPECT_EQ(wrapToInt32((std::int64_t{1} << 32) + 5), 5);
    EXPECT_EQ(wrapToInt32(-1), -1);
    EXPECT_EQ(wrapToInt32(kMin64), 0);
    EXPECT_EQ(wrapToInt16(0x8000), -32768);
    EXPECT_EQ(wrapToInt16(0x7FFF), 32767);
    EXPECT_EQ(wrapToInt16(0x10001), 1);
    EXPECT_EQ(wrapToInt16(-65537), -1);
    EXPECT_EQ(wrapToInt16(std::int64_t{0xFFFFFFFF}), -1);  // a 32-bit unsigned phase
}

}  // namespace
}  // namespace quorvix
