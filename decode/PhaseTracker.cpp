#include "decode/PhaseTracker.h"

#include <cmath>

#include "base/IntegerArithmetic.h"
#include "decode/LinePacket.h"
#include "decode/Subcarrier.h"

namespace quorvix {

namespace {

// Period step bit of the flags as +1 / -1.
std::int32_t stepOf(bool periodStepPlus) { return periodStepPlus ? 1 : -1; }

}  // namespace

std::int32_t measureBurstPhase(std::uint16_t burstWord) {
    const std::int32_t m = burstWord & 0x1FFF;
    std::int32_t x = 8191;
    std::int32_t y = m;
    if ((burstWord & 0x2000) != 0) {
        x = m;
        y = 8191;
    }
    if ((burstWord & 0x4000) != 0) {
        x = -x;
    }
    if ((burstWord & 0x8000) != 0) {
        y = -y;
    }
    const double scale = 32768.0 / 3.14159265358;
    return static_cast<std::int32_t>(std::atan2(static_cast<double>(y), static_cast<double>(x)) * scale);
}

std::int16_t predictAdvance(std::int32_t expectedPeriod) {
    // The period comes from the device, so the product may be far outside 32 bits;
    // truncating into 64 bits keeps the low 16 bits the prediction uses.
    const double advance = (static_cast<double>(expectedPeriod) * kSubcarrierHz) * kPhasePerHzPosition;
    return wrapToInt16(static_cast<std::int64_t>(advance));
}

std::int32_t filterDrift(std::int32_t driftPerLine, std::int16_t step2) {
    const std::int32_t target = step2 * 512;  // change per line, 1/1024 phase units
    return driftPerLine + (target - driftPerLine) / 100;
}

std::int32_t palHalfStep(std::int32_t diff) {
    const std::int32_t half = diff / 2;
    if (half >= 16384 || half <= -16384) {
        return (diff + 65536) / 2;
    }
    return half;
}

double driftToPpm(std::int32_t driftPerLine) {
    // driftPerLine / (1024 * 65536) cycles a line, 15625 lines a second, against the subcarrier.
    const double perUnit = (1000000.0 / 4294967296.0) / kSubcarrierHz;
    return (static_cast<double>(driftPerLine) * perUnit) * 1000000.0;
}

TrackedPhase PhaseTracker::track(std::uint16_t burstWord, bool periodStepPlus, std::int32_t linePeriodOffset) {
    // Measure.
    const bool hasBurst = burstWord != kNoBurst;
    std::int32_t& memo = measuredPhases_[burstWord];
    if (memo == 0) memo = measureBurstPhase(burstWord) + 65536;
    const std::int32_t measured = memo - 65536;

    // Predict.
    predictedPhase_ = wrappingAdd(predictedPhase_, predictAdvance(expectedPeriod_));
    const std::int32_t err = wrappingSub(measured, predictedPhase_);

    // Filter on the change over two lines, which lie on the same side of the PAL swing.
    if (hasBurst && burstSeen1_ && burstSeen2_) {
        driftPerLine_ = filterDrift(driftPerLine_, wrapToInt16(wrappingSub(err, phaseError2_)));
    }

    // Integrate.
    driftSum_ = wrappingSub(driftSum_, driftPerLine_);
    const std::int32_t drift = driftSum_ >> 10;
    const std::int16_t residual = wrapToInt16(wrappingAdd(drift, err));

    // Shift the histories.
    burstSeen2_ = burstSeen1_;
    burstSeen1_ = hasBurst;
    phaseError2_ = phaseError1_;
    phaseError1_ = wrapToInt16(err);

    // PAL swing.
    const std::int32_t half = palHalfStep(residual - prevResidual_);
    prevResidual_ = residual;
    const std::uint8_t vSwitch = wrapToInt16(half) > 0 ? 1 : 0;
    std::int32_t phase = measured - half;

    // Publish.
    dfPAL_.store(driftToPpm(driftPerLine_), std::memory_order_relaxed);

    // Next period: the step announced by this packet predicts the packet after next.
    expectedPeriod_ = wrappingAdd(wrappingAdd(periodStep_, linePeriodOffset), 2304);
    periodStep_ = stepOf(periodStepPlus);

    // A -1 step two lines back puts this line's sample grid one position unit later
    // against the gate: add that unit's subcarrier phase.
    if (stepDelay2_ < 0) {
        phase += 8071;
    }
    stepDelay2_ = stepDelay1_;
    stepDelay1_ = stepOf(periodStepPlus);

    return TrackedPhase{wrapToInt16(phase), vSwitch};
}

}  // namespace quorvix
