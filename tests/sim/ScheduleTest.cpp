// The sampling schedules against what the renderers combine: equal positions within each
// pair, L1 a small step from L0 after alignment, and every column covered in the period.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "sim/SamplingSchedule.h"

namespace quorvix {
namespace {

struct Records {
    std::int64_t l0, l1, l2, l3;
};

// The renderers' fields for drawing field s (slots taken as fields), or nothing.
std::optional<Records> recordsFor(int mode, std::int64_t s) {
    switch (mode) {
        case 0: case 1: case 2: {
            const std::int64_t r = s - 12;
            if ((r & 4) != 0) return std::nullopt;
            return Records{r, r + 8, r + 4, r + 12};
        }
        case 3: {
            const std::int64_t r = s - 7;
            const std::int64_t e = (s & 1) == 0 ? 1 : -1;
            const std::int64_t d = (s & 4) != 0 ? -4 : 4;
            return Records{r, r + e, r + d, r + d + e};
        }
        case 4: {
            const std::int64_t r = s - 5;
            if ((r & 5) != 1) return std::nullopt;
            return Records{r, r + 1, r + 4, r + 5};
        }
        default: {
            const std::int64_t r = s - 5;
            if ((r & 1) != 1) return std::nullopt;
            return Records{r, r + 1, r + 4, r + 5};
        }
    }
}

// alignLine's distance after the whole-step correction.
int alignedDistance(int line, int reference) {
    const int x = line - reference;
    return x >= 16 ? x - 32 : x <= -16 ? x + 32 : x;
}

class Schedule : public ::testing::TestWithParam<int> {};

TEST_P(Schedule, PairsShareThePositionAndL1IsTwoUnitsOn) {
    const int mode = GetParam();
    int drawn = 0;
    for (std::int64_t s = 16; s < 16 + 256; ++s) {
        const auto rec = recordsFor(mode, s);
        if (!rec) continue;
        ++drawn;
        const int p0 = samplePosition(mode, rec->l0), p1 = samplePosition(mode, rec->l1);
        EXPECT_EQ(p0, samplePosition(mode, rec->l2)) << "s " << s;
        EXPECT_EQ(p1, samplePosition(mode, rec->l3)) << "s " << s;
        const int step = alignedDistance(p1, p0);
        // +-2 units put the pair midpoints 90 deg apart; -6 is the one wrap of mode 2.
        EXPECT_TRUE(step == 2 || step == -2 || (mode == 2 && step == -6)) << "s " << s << " step " << step;
        for (int p : {p0, p1}) {
            EXPECT_GE(p, 0);
            EXPECT_LE(p, 31);
        }
    }
    EXPECT_GT(drawn, 60);
}

INSTANTIATE_TEST_SUITE_P(Modes, Schedule, ::testing::Values(0, 1, 2, 3, 4, 5, 6));

struct CoverageCase {
    int mode;
    int periodFields;
    int divisor;
    int secondSetOffset;  // 0: one set
    int columns;
};

class ScheduleCoverage : public ::testing::TestWithParam<CoverageCase> {};

// Modes 0 to 2 draw line L of field r with L0's own positions: per parity, every picture
// column must come up within the labelled period.
TEST_P(ScheduleCoverage, EveryColumnOfEachParity) {
    const CoverageCase c = GetParam();
    for (int parity = 0; parity < 2; ++parity) {
        std::set<int> columns;
        for (std::int64_t s = 12; s < 12 + c.periodFields; ++s) {
            const auto rec = recordsFor(c.mode, s);
            if (!rec || (rec->l0 & 1) != parity) continue;
            const int sp = samplePosition(c.mode, rec->l0);
            for (int set = 0; set < (c.secondSetOffset ? 2 : 1); ++set)
                for (int k = 0; k < 59; ++k) {
                    const int position = sp - set * c.secondSetOffset + 32 * k;
                    if (position >= 0 && position / c.divisor < c.columns) columns.insert(position / c.divisor);
                }
        }
        EXPECT_EQ(columns.size(), static_cast<std::size_t>(c.columns)) << "parity " << parity;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ScheduleCoverage,
                         ::testing::Values(CoverageCase{0, 128, 1, 0, 1888}, CoverageCase{1, 64, 2, 0, 944},
                                           CoverageCase{2, 32, 2, 16, 944}));

TEST(ScheduleValues, TableEntries) {
    EXPECT_EQ(samplePosition(0, 0), 0);
    EXPECT_EQ(samplePosition(0, 2), 1);
    EXPECT_EQ(samplePosition(0, 8), 2);
    EXPECT_EQ(samplePosition(0, 127), 31);
    EXPECT_EQ(samplePosition(0, 128), 0);
    EXPECT_EQ(samplePosition(9, 8), 2);  // any other mode: the mode 0 schedule
    EXPECT_EQ(samplePosition(1, 2), 16);
    EXPECT_EQ(samplePosition(2, 26), 16 + 6 + 8);
    EXPECT_EQ(samplePosition(3, 1), 16);
    EXPECT_EQ(samplePosition(3, 12), 16 + 6 + 8);
    EXPECT_EQ(samplePosition(4, 9), 2 + 16);
    EXPECT_EQ(samplePosition(4, 11), 10 + 16);
    EXPECT_EQ(samplePosition(5, 0), 28);  // q = (F - 1) mod 4 = 3, also for F = 0
    EXPECT_EQ(samplePosition(6, -3), 18);
}

}  // namespace
}  // namespace quorvix
