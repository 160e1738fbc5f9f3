#include "decode/Alignment.h"

#include "base/IntegerArithmetic.h"
#include "decode/Subcarrier.h"

namespace quorvix {

void alignLine(const LineRecord& reference, LineRecord& line, std::int32_t referenceSetOffset,
               std::int32_t setOffset, double dfPAL) {
    // Offsets are added with wrapping so that no offset can overflow; inside the renderers'
    // range (both offsets equal, 0..31 positions) this is plain signed arithmetic.
    const std::int32_t relative = wrappingSub(line.samplePosition, setOffset);
    const std::int32_t x = wrappingAdd(wrappingSub(relative, reference.samplePosition), referenceSetOffset);
    // A line half a step or more away from the reference is read one sample over.
    const std::int32_t d = x >= 16 ? -1 : (x <= -16 ? 1 : 0);
    line.hOffset = wrapToInt16(wrappingAdd(relative, 32 * d));

    const double phaseExact =
        ((dfPAL * 1e-6) + 1.0) * static_cast<double>(line.hOffset) * kSubcarrierHz * kPhasePerHzPosition;
    // |hOffset| < 32768 and |dfPAL| stays far below 1e6 ppm, so this fits 64 bits.
    const auto phaseStep = static_cast<std::int64_t>(phaseExact);
    line.startPhase = wrapToInt16(wrappingAdd(line.burstPhase, wrapToInt32(phaseStep)));

    line.samplePtr = SampleView{&line, setOffset == 0 ? 0 : 1, d};
}

void copyLineHeader(LineRecord& copy, const LineRecord& source) {
    copy.vSwitch = source.vSwitch;
    copy.packetBit3 = source.packetBit3;
    copy.samplePosition = source.samplePosition;
    copy.hasBurst = source.hasBurst;
    copy.burstPhase = source.burstPhase;
    copy.row = source.row;
}

void rebaseSamples(LineRecord& copy, const LineRecord& source) {
    copy.samplePtr.record = &source;
}

AlignedLines::AlignedLines(const FourLines& stored) : stored_(stored) {
    for (std::size_t n = 0; n < copies_.size(); ++n) copyLineHeader(copies_[n], *stored_[n]);
}

void AlignedLines::align(std::int32_t setOffset, double dfPAL) {
    for (LineRecord& line : copies_) alignLine(copies_[0], line, setOffset, setOffset, dfPAL);
    for (std::size_t n = 0; n < copies_.size(); ++n) rebaseSamples(copies_[n], *stored_[n]);
}

}  // namespace quorvix
