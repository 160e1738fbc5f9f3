// The phase tracker on a burst sequence timed like the grabber's: whole-unit line starts
// with period steps chosen two lines ahead, the PAL swing of the burst, and the sample
// grid one unit late after a -1 step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "decode/PhaseTracker.h"

namespace quorvix {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kPhasePerPosition = 4433618.75 * 0.0018204444444444442;  // K

// The direction of a phase (phase units) as the device encodes it.
std::uint16_t encodeBurst(double phase) {
    const double angle = 2.0 * kPi * phase / 65536.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    std::uint32_t m = 0;
    std::uint32_t selector = 0;
    if (std::fabs(s) <= std::fabs(c)) {
        m = static_cast<std::uint32_t>(std::floor(8191.0 * std::fabs(s) / std::fabs(c) + 0.5));
    } else {
        m = static_cast<std::uint32_t>(std::floor(8191.0 * std::fabs(c) / std::fabs(s) + 0.5));
        selector = m == 8191 ? 0 : 1;
    }
    return static_cast<std::uint16_t>(m | selector << 13 | (c < 0 ? 1u : 0u) << 14 | (s < 0 ? 1u : 0u) << 15);
}

struct BurstLine {
    std::uint16_t burstWord;
    bool stepPlus;          // st_n
    std::int32_t sigma;     // PAL V-switch of the line, +1 or -1
    bool hasBurst;
    double expectedPhase;   // burst middle, plus one unit of phase after a -1 step two lines back
};

// A source running fast by `ppm` against the device clock, from line 0 of field 0.
class BurstSequence {
public:
    explicit BurstSequence(double ppm) : e_(ppm * 1e-6), lineLength_(2304.0 / (1.0 + e_)) {
        offset_ = static_cast<std::int64_t>(std::floor(lineLength_ - 2304.0 + 0.5));
        t_ = static_cast<std::int64_t>(std::floor(sourceStart(0) + 0.5)) - 1;
    }

    std::int32_t linePeriodOffset() const { return static_cast<std::int32_t>(offset_); }

    BurstLine next() {
        const std::int64_t p = 2304 + offset_;
        // Pick st_n for the grid of the next two lines but one; ties take -1.
        const std::int64_t tNext = t_ + p + stepBack1_;
        std::int32_t step = -1;
        double best = std::numeric_limits<double>::infinity();
        for (std::int32_t candidate : {-1, 1}) {
            const double e2 = static_cast<double>(tNext + p + (candidate == 1 ? 1 : 0)) - sourceStart(n_ + 2);
            const std::int64_t t2 = tNext + p + candidate;
            double e3 = std::numeric_limits<double>::infinity();
            for (std::int32_t after : {-1, 1}) {
                const double e = static_cast<double>(t2 + p + (after == 1 ? 1 : 0)) - sourceStart(n_ + 3);
                e3 = std::min(e3, e * e);
            }
            if (e2 * e2 + e3 < best) {
                best = e2 * e2 + e3;
                step = candidate;
            }
        }

        BurstLine line{};
        line.stepPlus = step == 1;
        line.sigma = n_ % 2 == 0 ? 1 : -1;
        line.hasBurst = lineInField_ >= 7;
        const double middle = subcarrierPhase(static_cast<double>(t_ + 246)) + 32768.0;
        line.burstWord = line.hasBurst ? encodeBurst(middle - 8192.0 * line.sigma) : 0xFFFF;
        line.expectedPhase = middle + (stepBack2_ == -1 ? 8071.0 : 0.0);

        // Advance to line n + 1.
        t_ = tNext;
        stepBack2_ = stepBack1_;
        stepBack1_ = step;
        ++n_;
        ++lineInField_;
        if (lineInField_ == (field_ % 2 == 0 ? 313 : 312)) {
            lineInField_ = 0;
            ++field_;
        }
        return line;
    }

private:
    double sourceStart(std::int64_t n) const { return static_cast<double>(n) * lineLength_; }
    double subcarrierPhase(double tau) const { return std::fmod(kPhasePerPosition * (1.0 + e_) * tau, 65536.0); }

    double e_;
    double lineLength_;
    std::int64_t offset_ = 0;
    std::int64_t n_ = 0;
    std::int64_t t_ = 0;
    std::int32_t stepBack1_ = 1;   // st_{n-1} at the start
    std::int32_t stepBack2_ = -1;  // st_{n-2} at the start
    std::int32_t lineInField_ = 0;
    std::int32_t field_ = 0;
};

class TrackerLock : public testing::TestWithParam<double> {};

TEST_P(TrackerLock, FollowsSwingPhaseAndFrequency) {
    const double ppm = GetParam();
    BurstSequence source(ppm);
    PhaseTracker tracker;
    for (int n = 0; n < 2000; ++n) {
        const BurstLine line = source.next();
        tracker.track(line.burstWord, line.stepPlus, source.linePeriodOffset());
    }
    bool previousHasBurst = false;
    int checked = 0;
    double worstPhase = 0.0;
    for (int n = 2000; n < 2000 + 1250; ++n) {
        const BurstLine line = source.next();
        const TrackedPhase out = tracker.track(line.burstWord, line.stepPlus, source.linePeriodOffset());
        ASSERT_NEAR(tracker.dfPAL(), ppm, 0.1) << "line " << n;
        // The swing is defined where this line and the one before carried a burst.
        if (line.hasBurst && previousHasBurst) {
            ASSERT_EQ(out.vSwitch, line.sigma == -1 ? 1 : 0) << "line " << n;
            const double error = std::remainder(static_cast<double>(out.burstPhase) - line.expectedPhase, 65536.0);
            worstPhase = std::max(worstPhase, std::fabs(error));
            ++checked;
        }
        previousHasBurst = line.hasBurst;
    }
    EXPECT_GT(checked, 1200);
    EXPECT_LE(worstPhase, 3.0);
}

INSTANTIATE_TEST_SUITE_P(FrequencyErrors, TrackerLock, testing::Values(-50.0, 0.0, 5.0, 50.0));

}  // namespace
}  // namespace quorvix
