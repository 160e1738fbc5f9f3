#include "render/AdaptiveField.h"

#include "decode/Alignment.h"
#include "decode/PositionPhase.h"

namespace quorvix {

void readFieldLine(const AdaptivePattern& pattern, const FieldInputs& inputs, AdaptiveField& field, std::int32_t line) {
    const std::size_t at = static_cast<std::size_t>(line - kFirstPictureLine);
    std::array<AdaptiveSample, kLineSamples>& samples = field.lines[at];
    const LineRecord& record = inputs.store.at(field.slot, line);
    field.present[at] = record.hasBurst != 0;
    if (!field.present[at]) {
        samples.fill(AdaptiveSample{});
        return;
    }
    const SetUnpacking first = setUnpacking(record.packed, 0);
    const double step = static_cast<double>(first.multiplier);  // 16 x the gain in the 4-bit format
    const double q2 = step * step;
    const double sign = record.vSwitch != 0 ? -1.0 : 1.0;
    for (std::int32_t set = 0; set < 2; ++set) {
        const std::int32_t offset = inputs.secondSetOffset * set;
        // The line aligned against itself: its own position and the phase there, no step.
        LineRecord view;
        copyLineHeader(view, record);
        alignLine(view, view, offset, offset, inputs.dfPAL);
        for (std::int32_t i = 0; i < kSamplesPerLine; ++i) {
            AdaptiveSample& s = samples[static_cast<std::size_t>(set * kSamplesPerLine + i)];
            const std::int32_t phase = view.startPhase + positionPhase(inputs.dfPAL, 32 * i);
            s.value = static_cast<double>(record.sample(set, i)) - inputs.refBlank;
            s.a = sinLookup(inputs.sine, phase);
            s.b = sign * cosLookup(inputs.sine, phase);
            s.q2 = q2;
            s.cell = pattern.cellOf(field.parity, view.hOffset + 32 * i);
        }
    }
}

}  // namespace quorvix
