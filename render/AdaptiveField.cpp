#include "render/AdaptiveField.h"

#include <algorithm>

#include "decode/Alignment.h"
#include "decode/PositionPhase.h"

namespace quorvix {

FieldInputs fieldInputs(const LineDecoder& decoder, double dfPAL, double refBlank) {
    FieldInputs inputs{&decoder.store, &decoder.sine, dfPAL, refBlank, decoder.secondSetOffset, {}};
    for (std::int32_t i = 0; i < kSamplesPerLine; ++i) inputs.positionPhases[static_cast<std::size_t>(i)] = positionPhase(dfPAL, 32 * i);
    return inputs;
}

double blankNoise(const LineStore& store, std::int32_t slot) {
    std::array<double, kFirstPictureLine - 2> variances{};
    for (std::int32_t line = 2; line < kFirstPictureLine; ++line) {
        const LineRecord& record = store.at(slot, line);
        double sum = 0.0, squares = 0.0;
        for (std::int32_t set = 0; set < 2; ++set)
            for (std::int32_t i = 0; i < kSamplesPerLine; ++i) {
                const double v = record.sample(set, i);
                sum += v;
                squares += v * v;
            }
        const double n = 2.0 * kSamplesPerLine;
        variances[static_cast<std::size_t>(line - 2)] = std::max(0.0, squares / n - (sum / n) * (sum / n));
    }
    std::sort(variances.begin(), variances.end());
    return variances[variances.size() / 2];
}

void readFieldLine(const AdaptivePattern& pattern, const FieldInputs& inputs, AdaptiveField& field, std::int32_t line) {
    const std::size_t at = static_cast<std::size_t>(line - kFirstPictureLine);
    std::array<AdaptiveSample, kLineSamples>& samples = field.lines[at];
    const LineRecord& record = inputs.store->at(field.slot, line);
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
        // The set's samples lie 32 columns apart: one class, a block each.
        const std::int32_t firstCell = pattern.cellOf(field.parity, view.hOffset);
        for (std::int32_t i = 0; i < kSamplesPerLine; ++i) {
            AdaptiveSample& s = samples[static_cast<std::size_t>(set * kSamplesPerLine + i)];
            const std::int32_t phase = view.startPhase + inputs.positionPhases[static_cast<std::size_t>(i)];
            s.value = static_cast<double>(record.sample(set, i)) - inputs.refBlank;
            s.a = sinLookup(*inputs.sine, phase);
            s.b = sign * cosLookup(*inputs.sine, phase);
            s.q2 = q2;
            const std::int32_t cell = firstCell < 0 ? pattern.cellOf(field.parity, view.hOffset + 32 * i) : firstCell + pattern.classes * i;
            s.cell = cell < pattern.cellsPerRow() ? cell : -1;
        }
    }
}

}  // namespace quorvix
