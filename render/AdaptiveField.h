#pragma once
// One field's samples as the adaptive picture takes them: each sample's value above the blank
// level and the direction of its colour under the model value = Y + U sin(phi) +- V cos(phi)
// (phi and the sign as the colour solve forms them, from the line's burst phase, its position
// and its V switch), the line's quantisation step, and the cells its two sets fall to: a set's
// samples lie 32 columns apart, so sample i falls to cell (firstBlock + i) x classes + cls of
// its row, one class, a block on for each sample.
#include <array>
#include <cstdint>
#include <vector>

#include "decode/LineDecoder.h"
#include "render/AdaptivePattern.h"

namespace quorvix {

// The picture lines of a field, kFirstPictureLine..kLastPictureLine, two sets of 59 samples each.
inline constexpr std::int32_t kFieldLines = kLastPictureLine - kFirstPictureLine + 1;
inline constexpr std::int32_t kLineSamples = 2 * kSamplesPerLine;
// A set's samples between spares, so that the cells' lanes, which go block by block, may read
// the samples of a run that starts a few blocks over: sample i at kSetPad + i; the spares are 0.
inline constexpr std::int32_t kSetPad = 8;
inline constexpr std::size_t kSetLanes = kSetPad + 64 + kSetPad;

struct AdaptiveLine {
    bool present = false;  // the line has a burst, and so its samples' phases
    double q2 = 0.0;       // the square of its quantisation step, 16 x its gain
    std::array<CellRun, 2> cells{};  // of each set
    std::array<std::array<double, kSetLanes>, 2> value{};  // ADC units above the blank level
    std::array<std::array<double, kSetLanes>, 2> a{};      // sin phi
    std::array<std::array<double, kSetLanes>, 2> b{};      // cos phi, negated on a line whose V is switched
};

struct AdaptiveField {
    std::int32_t slot = 0;
    std::int32_t parity = 0;  // of its rows: the slot's
    std::int64_t index = 0;   // the renderer's count of fields
    std::vector<AdaptiveLine> lines = std::vector<AdaptiveLine>(kFieldLines);  // [line - kFirstPictureLine]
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
