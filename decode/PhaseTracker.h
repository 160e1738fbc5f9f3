#pragma once
// The software PLL on the colour burst: predicts each line's phase advance from the line
// period, filters the remaining drift (published as dfPAL, ppm), removes the PAL swing.
#include <atomic>
#include <cstdint>
#include <memory>

namespace quorvix {

struct TrackedPhase {
    std::int16_t burstPhase = 0;
    std::uint8_t vSwitch = 0;
};

class PhaseTracker {
public:
    // One step per valid packet, in stream order.
    TrackedPhase track(std::uint16_t burstWord, bool periodStepPlus, std::int32_t linePeriodOffset);

    // Read whole from any thread (the mode 6 workers read it while the main thread writes).
    double dfPAL() const { return dfPAL_.load(std::memory_order_relaxed); }

    // State, all zero at start (exposed read-only for tests).
    std::int32_t expectedPeriod() const { return expectedPeriod_; }
    std::int32_t driftPerLine() const { return driftPerLine_; }

private:
    std::int32_t expectedPeriod_ = 0;
    std::int32_t periodStep_ = 0;
    std::int32_t predictedPhase_ = 0;  // phase units, wrapping
    std::int16_t phaseError1_ = 0;
    std::int16_t phaseError2_ = 0;
    bool burstSeen1_ = false;
    bool burstSeen2_ = false;
    std::int32_t driftPerLine_ = 0;
    std::int32_t driftSum_ = 0;  // 1/1024 phase unit, wrapping
    std::int16_t prevResidual_ = 0;
    std::int32_t stepDelay1_ = 0;
    std::int32_t stepDelay2_ = 0;
    std::atomic<double> dfPAL_{0.0};
    // The phase measured from each burst word, once: its arc tangent costs as much as the
    // rest of a packet's decoding, and a stream repeats few words. 0 where not yet measured,
    // else the phase + 65536 (the phases lie in -32768..32768).
    std::unique_ptr<std::int32_t[]> measuredPhases_ = std::make_unique<std::int32_t[]>(65536);
};

// The steps of track() that are pure arithmetic, each exact to the tracker's widths:
// the phase the tracker measures from a burst word: trunc(atan2(y, x) * 32768 / 3.14159265358).
std::int32_t measureBurstPhase(std::uint16_t burstWord);
// Phase advance predicted for one line period (position units), low 16 bits.
std::int16_t predictAdvance(std::int32_t expectedPeriod);
// Loop-filter update of driftPerLine (1/1024 phase unit per line) from the change over two lines.
std::int32_t filterDrift(std::int32_t driftPerLine, std::int16_t step2);
// Of the two halves of a residual step (-65535..65535), the one nearer zero.
std::int32_t palHalfStep(std::int32_t diff);
// driftPerLine as the subcarrier's frequency error in ppm.
double driftToPpm(std::int32_t driftPerLine);

}  // namespace quorvix
