#pragma once
// One field's samples as the adaptive picture takes them: each sample's value above the blank
// level, the direction of its colour under the model value = Y + U sin(phi) +- V cos(phi)
// (phi and the sign as the colour solve forms them, from the line's burst phase, its position
// and its V switch), its quantisation step and the cell it falls to.
#include <array>
#include <cstdint>
#include <vector>

#include "decode/LineDecoder.h"
#include "render/AdaptivePattern.h"

namespace quorvix {

struct AdaptiveSample {
    double value = 0.0;  // ADC units above the blank level
    double a = 0.0;      // sin phi
    double b = 0.0;      // cos phi, negated on a line whose V is switched
    double q2 = 0.0;     // the square of the quantisation step, 16 x the line's gain
    std::int32_t cell = -1;  // in its row; -1: no cell (no burst, or outside the picture's cells)
};

// The picture lines of a field, kFirstPictureLine..kLastPictureLine, two sets of 59 samples each.
inline constexpr std::int32_t kFieldLines = kLastPictureLine - kFirstPictureLine + 1;
inline constexpr std::int32_t kLineSamples = 2 * kSamplesPerLine;

struct AdaptiveField {
    std::int32_t slot = 0;
    std::int32_t parity = 0;  // of its rows: the slot's
    std::int64_t index = 0;   // the renderer's count of fields
    // [line - kFirstPictureLine][set * 59 + i]
    std::vector<std::array<AdaptiveSample, kLineSamples>> lines =
        std::vector<std::array<AdaptiveSample, kLineSamples>>(kFieldLines);
    std::array<bool, kFieldLines> present{};  // the line has a burst and its samples
};

// What the field's samples are read with: copies taken on the main thread when the field is
// handed over, so that the work does not depend on when it runs.
struct FieldInputs {
    const LineStore* store = nullptr;
    const SineTable* sine = nullptr;
    double dfPAL = 0.0;
    double refBlank = 0.0;
    std::int32_t secondSetOffset = 0;
    std::array<std::int32_t, kSamplesPerLine> positionPhases{};  // of sample i's position 32 i, with dfPAL
};

FieldInputs fieldInputs(const LineDecoder& decoder, double dfPAL, double refBlank);

// Line `line` of field slot `slot` into `field`'s samples.
void readFieldLine(const AdaptivePattern& pattern, const FieldInputs& inputs, AdaptiveField& field, std::int32_t line);

// The noise of the field in slot `slot`: the median of the sample variances of lines 2..21,
// which carry the blank level (ADC units squared).
double blankNoise(const LineStore& store, std::int32_t slot);

}  // namespace quorvix
