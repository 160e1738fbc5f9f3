/*
 * Turns the decoder's stored lines into the values, phases and cells that the adaptive picture is
 * built from. fieldInputs gathers what the reading needs once, and readFieldLine then fills one
 * AdaptiveLine per call, for the slot and parity already set in the field. blankNoise stands apart
 * and measures a field's noise straight from the line store.
 */
#include "render/AdaptiveField.h"

#include <algorithm>

#include "decode/Alignment.h"
#include "decode/PositionPhase.h"

namespace quorvix {

FieldInputs fieldInputs(const LineDecoder& decoder, double dfPAL, double refBlank) {
    FieldInputs inputs{&decoder.store, &decoder.sine, dfPAL, refBlank, decoder.secondSetOffset, {}};
    // The phases depend on dfPAL and i alone, so one table serves every line. The store and sine
    // table are only pointed to, so the decoder must outlive the inputs.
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
        // Rounding can bring the difference slightly below zero on a flat line, hence the floor.
        variances[static_cast<std::size_t>(line - 2)] = std::max(0.0, squares / n - (sum / n) * (sum / n));
    }
    std::sort(variances.begin(), variances.end());
    // Of the 20 sorted variances this takes index 10, the upper of the two middle ones; a few
    // disturbed lines shift it far less than a mean.
    return variances[variances.size() / 2];
}

void readFieldLine(const AdaptivePattern& pattern, const FieldInputs& inputs, AdaptiveField& field, std::int32_t line) {
    AdaptiveLine& out = field.lines[static_cast<std::size_t>(line - kFirstPictureLine)];
    const LineRecord& record = inputs.store->at(field.slot, line);
    out.present = record.hasBurst != 0;
    // The other members keep what an earlier read left in them, so readers must test present
    // first.
    if (!out.present) return;
    const SetUnpacking first = setUnpacking(record.packed, 0);
    const double step = static_cast<double>(first.multiplier);  // 16 x the gain in the 4-bit format
    out.q2 = step * step;
    const double sign = record.vSwitch != 0 ? -1.0 : 1.0;
    for (std::int32_t set = 0; set < 2; ++set) {
        const std::int32_t offset = inputs.secondSetOffset * set;
        // The line aligned against itself: its own position and the phase there, no step.
        LineRecord view;
        copyLineHeader(view, record);
        alignLine(view, view, offset, offset, inputs.dfPAL);
        const auto s = static_cast<std::size_t>(set);
        out.cells[s] = pattern.cellRunOf(field.parity, view.hOffset);
        for (std::int32_t i = 0; i < kSamplesPerLine; ++i) {
            const auto k = static_cast<std::size_t>(kSetPad + i);
            const std::int32_t phase = view.startPhase + inputs.positionPhases[static_cast<std::size_t>(i)];
            out.value[s][k] = static_cast<double>(record.sample(set, i)) - inputs.refBlank;
            out.a[s][k] = sinLookup(*inputs.sine, phase);
            out.b[s][k] = sign * cosLookup(*inputs.sine, phase);
        }
    }
}

}  // namespace quorvix
