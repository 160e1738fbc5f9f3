#include "decode/PhaseTracker.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>

#include "decode/LinePacket.h"

namespace quorvix {
namespace {

// For every phase (mod 65536), a burst word that measures it, when there is one.
const std::array<std::optional<std::uint16_t>, 65536>& wordsByPhase() {
    static const auto table = [] {
        std::array<std::optional<std::uint16_t>, 65536> words{};
        for (std::uint32_t w = 0; w < kNoBurst; ++w) {
            const auto word = static_cast<std::uint16_t>(w);
            words[static_cast<std::uint32_t>(measureBurstPhase(word)) & 0xFFFF] = word;
        }
        return words;
    }();
    return table;
}

std::optional<std::uint16_t> wordMeasuring(std::int32_t phase) {
    return wordsByPhase()[static_cast<std::uint32_t>(phase) & 0xFFFF];
}

// The word that measures nearest to `phase`.
std::uint16_t nearestWord(std::int32_t phase) {
    for (std::int32_t distance = 0;; ++distance) {
        for (std::int32_t candidate : {phase - distance, phase + distance}) {
            if (const auto word = wordMeasuring(candidate)) {
                return *word;
            }
        }
    }
}

struct MeasureCase {
    std::uint16_t word;
    std::int32_t phase;
};

class BurstWords : public testing::TestWithParam<MeasureCase> {};

TEST_P(BurstWords, MeasureTheDocumentedPhase) {
    EXPECT_EQ(measureBurstPhase(GetParam().word), GetParam().phase);
}

INSTANTIATE_TEST_SUITE_P(Table, BurstWords,
                         testing::Values(MeasureCase{0x0000, 0}, MeasureCase{0x1FFF, 8192}, MeasureCase{0x2000, 16384},
                                         MeasureCase{0xE000, -16384}, MeasureCase{0x4000, 32768},
                                         MeasureCase{0xC000, 32768}, MeasureCase{0xFFFF, -24576},
                                         MeasureCase{0x1000, 4836}, MeasureCase{0x8000, 0},
                                         MeasureCase{0x3FFF, 8192}, MeasureCase{0x9FFF, -8192}));

TEST(BurstWords, EveryWordMeasuresWithinHalfACycle) {
    for (std::uint32_t w = 0; w <= 0xFFFF; ++w) {
        const std::int32_t phase = measureBurstPhase(static_cast<std::uint16_t>(w));
        ASSERT_GE(phase, -32768) << w;
        ASSERT_LE(phase, 32768) << w;
    }
}

TEST(TrackerSteps, PredictionOfALinePeriod) {
    EXPECT_EQ(predictAdvance(2304), -16280);
    EXPECT_EQ(predictAdvance(2303), -24351);
    EXPECT_EQ(predictAdvance(2305), -8208);
    EXPECT_EQ(predictAdvance(0), 0);
    // any period the device might send stays defined
    EXPECT_EQ(predictAdvance(-1), static_cast<std::int16_t>(-8071));
    EXPECT_EQ(predictAdvance(INT32_MAX), predictAdvance(INT32_MAX));
}

struct HalfCase {
    std::int32_t diff;
    std::int32_t half;
};

class HalfSteps : public testing::TestWithParam<HalfCase> {};

TEST_P(HalfSteps, PickTheHalfNearerZero) { EXPECT_EQ(palHalfStep(GetParam().diff), GetParam().half); }

INSTANTIATE_TEST_SUITE_P(Table, HalfSteps,
                         testing::Values(HalfCase{16384, 8192}, HalfCase{-16384, -8192}, HalfCase{32768, 49152},
                                         HalfCase{-32768, 16384}, HalfCase{40000, 52768}, HalfCase{-40000, 12768},
                                         HalfCase{1, 0}, HalfCase{2, 1}, HalfCase{-3, -1}, HalfCase{32767, 16383},
                                         HalfCase{-32767, -16383}, HalfCase{65535, 65535}, HalfCase{-65535, 0}));

TEST(TrackerSteps, LoopFilter) {
    EXPECT_EQ(filterDrift(0, 10), 51);
    EXPECT_EQ(filterDrift(5100, 10), 5100);
    EXPECT_EQ(filterDrift(0, -10), -51);
    EXPECT_EQ(filterDrift(5000, 10), 5001);
    // the extremes stay inside 32 bits
    EXPECT_EQ(filterDrift(-32768 * 512, 32767), -32768 * 512 + (65535 * 512) / 100);
}

TEST(TrackerSteps, FrequencyErrorInPpm) {
    EXPECT_NEAR(driftToPpm(19042), 0.99999, 1e-5);
    EXPECT_NEAR(driftToPpm(1000), 0.0525148, 1e-7);
    EXPECT_EQ(driftToPpm(0), 0.0);
    EXPECT_EQ(driftToPpm(-1000), -driftToPpm(1000));
}

// Feeds a tracker so that every prediction is 0: the period the tracker expects is
// step + offset + 2304, so an offset of -2305 with every step +1 keeps it at 0.
class ZeroAdvance : public testing::Test {
protected:
    TrackedPhase feed(std::uint16_t word) {
        const std::int32_t offset = first ? -2304 : -2305;
        first = false;
        const TrackedPhase out = tracker.track(word, true, offset);
        EXPECT_EQ(tracker.expectedPeriod(), 0);
        return out;
    }
    TrackedPhase feedPhase(std::int32_t phase) {
        const auto word = wordMeasuring(phase);
        EXPECT_TRUE(word.has_value()) << phase;
        return feed(word.value_or(0));
    }

    PhaseTracker tracker;
    bool first = true;
};

struct SwingCase {
    std::int32_t first;   // measured phase of packet 1 (its residual)
    std::int32_t second;  // of packet 2
    std::int16_t burstPhase;
    std::uint8_t vSwitch;
};

class PalSwing : public ZeroAdvance, public testing::WithParamInterface<SwingCase> {};

TEST_P(PalSwing, RemovesHalfTheResidualStep) {
    const SwingCase& c = GetParam();
    feedPhase(c.first);
    const TrackedPhase out = feedPhase(c.second);
    EXPECT_EQ(out.burstPhase, c.burstPhase);
    EXPECT_EQ(out.vSwitch, c.vSwitch);
}

// With the prediction at 0 and the filter not yet running, residual = measured.
INSTANTIATE_TEST_SUITE_P(Table, PalSwing,
                         testing::Values(SwingCase{0, 16384, 8192, 1},          // diff 16384: half 8192
                                         SwingCase{16384, 0, 8192, 0},          // diff -16384: half -8192
                                         SwingCase{-16384, 16384, -32768, 0},   // diff 32768: half 49152
                                         SwingCase{16384, -16384, -32768, 1},   // diff -32768: half 16384
                                         SwingCase{-16384, 23616, -29152, 0},   // diff 40000: half 52768
                                         SwingCase{23616, -16384, -29152, 1},   // diff -40000: half 12768
                                         SwingCase{8000, 8001, 8001, 0},        // diff 1: half 0
                                         SwingCase{8000, 8002, 8001, 1}));      // diff 2: half 1

TEST_F(ZeroAdvance, FilterStartsOnTheThirdPacketWithABurst) {
    feedPhase(0);
    feedPhase(0);
    EXPECT_EQ(tracker.driftPerLine(), 0);
    feedPhase(10);  // step over two lines: 10
    EXPECT_EQ(tracker.driftPerLine(), 51);
    EXPECT_NEAR(tracker.dfPAL(), driftToPpm(51), 0.0);
}

TEST_F(ZeroAdvance, LineWithoutBurstHoldsTheFilterForThreePackets) {
    for (int i = 0; i < 3; ++i) {
        feedPhase(0);
    }
    const std::int32_t settled = tracker.driftPerLine();
    feed(kNoBurst);
    EXPECT_EQ(tracker.driftPerLine(), settled);
    feed(0x0100);
    EXPECT_EQ(tracker.driftPerLine(), settled);
    feed(0x0800);
    EXPECT_EQ(tracker.driftPerLine(), settled);
    feed(0x0C00);  // three in a row with a burst: the step over the last two lines counts
    const auto step2 = static_cast<std::int16_t>(measureBurstPhase(0x0C00) - measureBurstPhase(0x0100));
    EXPECT_EQ(tracker.driftPerLine(), filterDrift(settled, step2));
    EXPECT_NE(tracker.driftPerLine(), settled);
}

TEST_F(ZeroAdvance, DriftIsIntegratedIntoTheResidual) {
    // A steady advance of 16 units a line that nothing predicts: the filter learns it and
    // the integrated drift keeps the residual still, so the half step stays near 0 and the
    // stored phase near the measured one (without the integration the half step would be 8).
    std::int32_t phase = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::uint16_t word = nearestWord(phase);
        const TrackedPhase out = feed(word);
        if (i > 2000) {
            ASSERT_LE(std::abs(static_cast<std::int16_t>(out.burstPhase - measureBurstPhase(word))), 2) << i;
        }
        phase = static_cast<std::int16_t>(phase + 16);
    }
    EXPECT_NEAR(tracker.driftPerLine(), 16 * 1024, 512);
}

TEST(PhaseTracker, FirstPacketsUseTheDocumentedPeriods) {
    PhaseTracker tracker;
    EXPECT_EQ(tracker.expectedPeriod(), 0);
    tracker.track(0, false, 3);
    EXPECT_EQ(tracker.expectedPeriod(), 2307);  // offset + 2304, no step yet
    tracker.track(0, true, 0);
    EXPECT_EQ(tracker.expectedPeriod(), 2303);  // the first packet's step, -1
    tracker.track(0, false, -1);
    EXPECT_EQ(tracker.expectedPeriod(), 2304);  // +1 from the second packet, offset -1
}

// Two runs that differ only in packet n's period-step bit, with the offset of packet n+1
// chosen so that both predict packet n+2 alike: the clear bit adds one position unit of
// phase to packet n+2 and to no other packet.
TEST(PhaseTracker, ClearPeriodStepShiftsThePacketAfterNext) {
    PhaseTracker clear;
    PhaseTracker set;
    const std::array<std::uint16_t, 6> words{0x0100, 0x2345, 0x0ABC, 0x1111, 0x4222, 0x2FFF};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool packetN = i == 2;
        const std::int32_t offset = i == 3 ? 2 : 0;  // packet n+1: clear run expects 2303 + 2
        const TrackedPhase a = clear.track(words[i], !packetN, offset);
        const TrackedPhase b = set.track(words[i], true, 0);
        if (i == 3) {
            EXPECT_EQ(clear.expectedPeriod(), 2305);
            EXPECT_EQ(set.expectedPeriod(), 2305);
        }
        const std::int16_t shift = i == 4 ? static_cast<std::int16_t>(8071) : static_cast<std::int16_t>(0);
        EXPECT_EQ(static_cast<std::int16_t>(a.burstPhase - b.burstPhase), shift) << i;
    }
    // without the compensating offset, the clear bit makes packet n+2 predicted with 2303
    PhaseTracker plain;
    for (std::size_t i = 0; i < 4; ++i) {
        plain.track(words[i], i != 2, 0);
    }
    EXPECT_EQ(plain.expectedPeriod(), 2303);
}

}  // namespace
}  // namespace quorvix
