#pragma once
// The cells of the adaptive picture: per picture row and sampled column, a weighted
// least-squares sum of the samples it has had since its last reset under the model
// value = Y + U a + V b, and when it was visited and last seen to change. A field updates the
// cells its samples fall to: where a sample (with its neighbours) does not fit what the cell
// holds, the cell starts again from it; otherwise its old samples are forgotten by a quarter
// and the sample is added. Unvisited cells beside a change are suspect until their next visit.
//
// A field is taken in two stages, each over a range of its lines, so that two threads can
// share them: testLines (the samples' errors against the cells, once the lines are read into
// the field, readFieldLine), then decideAndUpdate (the motion test over each sample's
// neighbourhood, which needs the errors of the lines above and below, the comb equations, the
// cells' updates and the suspects). Both run on lanes of blocks (AdaptiveCellsLanes.h) in the
// compilation the process chose; every one gives the same cells.
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/LanePath.h"
#include "render/AdaptiveField.h"
#include "render/AdaptivePattern.h"

namespace quorvix {

inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min() / 2;

// Every per-cell array holds one entry per cell at AdaptivePattern::cellAt (class by class,
// between pads that hold no cell). Field numbers and counts are doubles: whole numbers far
// inside their 53 bits, for the lanes.
using CellValues = std::vector<float>;
using CellDoubles = std::vector<double>;

// What the cells hold of their samples since their last reset (doubles: the sums take many
// samples): sums of weight x each product (w, w a, w b, w aa, w ab, w bb, w s, w s a, w s b,
// w s s, and w q2, the square of the quantisation step); the fit their next sample is tested
// against (its colour tied lightly to the frame before its last visit), how far their samples
// scatter about it and whether they have both opposite phases; a moving mean of their squared
// errors while unchanged; and the field of their latest change.
struct CellHistory {
    explicit CellHistory(std::size_t size);

    CellDoubles w, a, b, aa, ab, bb, s, sa, sb, ss, q2;
    CellDoubles fitY, fitU, fitV, scatter, bothPhases;
    CellDoubles wobble;
    CellDoubles changedAt;
};

// The cells as the frame reads them, kept by each update: the colour part of their sums (their
// normal equations in U and V with the luma eliminated), the means their luma comes from
// (luma = sMean - aMean U - bMean V), their luma with the colour of the latest frame, their
// newest sample, and when they were visited. Floats, which the frame's lanes read as doubles:
// the frame streams through every cell, and half the bytes is half its time.
struct CellColumns {
    explicit CellColumns(const AdaptivePattern& pattern);

    CellValues m11, m12, m22, r1, r2;
    CellValues weight, aMean, bMean, sMean;
    CellValues lumaBefore;
    CellValues newest, newestA, newestB;
    CellDoubles lastVisit;  // the field of its newest sample; kNever before the first
    CellValues visits;      // since its last reset (a small count)
    CellValues suspect;     // 1: a neighbour changed since its last visit
    CellValues exists;      // 1 for a cell, 0 for the pads between the classes
};

// What the latest frame made of each cell: its still luma and colour, which the motion test
// predicts from.
struct CellFrameValues {
    explicit CellFrameValues(std::size_t cells) : luma(cells), u(cells), v(cells) {}
    CellValues luma, u, v;
};

// The comb equations U alpha + V beta = delta from lines L - 1 and L + 1 of the newest field
// of each parity, at the cells of line L's samples, and the field they came from.
struct CombEquations {
    explicit CombEquations(std::size_t cells)
        : alpha(cells), beta(cells), delta(cells), field(cells, static_cast<double>(kNever)) {}
    CellValues alpha, beta, delta;
    CellDoubles field;
};

struct CellParameters {
    double noise2 = 0.0;  // the noise's variance, ADC units squared
};

// What the motion test keeps of one line of the field being taken, by sample index (at
// kSetPad + i, the spares at -1 and 0): each sample's normalised error (negative: not tested)
// and squared error, the sum of the errors of both sets about each index (each at most the
// one sample's limit) with their count, and which samples start their cells again.
struct LineErrors {
    std::array<std::array<double, kSetLanes>, 2> error;
    std::array<std::array<double, kSetLanes>, 2> square;
    std::array<double, kSetLanes> nearSum;
    std::array<double, kSetLanes> nearCount;
    std::array<std::array<double, kSetLanes>, 2> reset;
    double tested = 0.0;
    double changed = 0.0;
};

class AdaptiveCells {
public:
    AdaptiveCells(const AdaptivePattern& pattern, LanePath path = chosenLanePath());

    const AdaptivePattern& pattern() const { return pattern_; }

    // The stages of a field, each over its lines [first, last) (0 = kFirstPictureLine).
    void testLines(const AdaptiveField& field, const CellParameters& parameters, std::int32_t first, std::int32_t last);
    void decideAndUpdate(const AdaptiveField& field, std::int32_t first, std::int32_t last);
    // After both stages, on one thread: the field becomes its parity's newest.
    void finishField(const AdaptiveField& field);

    // The newest field taken of each row parity ([0] even rows), and the classes its samples fell to.
    std::int64_t newestField(std::int32_t parity) const { return newest_[static_cast<std::size_t>(parity)]; }
    std::uint8_t freshClasses(std::int32_t parity) const { return fresh_[static_cast<std::size_t>(parity)]; }

    const CellHistory& history() const { return history_; }
    const CellColumns& columns() const { return columns_; }
    const CombEquations& comb() const { return comb_; }
    CellFrameValues& latest() { return latest_; }
    const CellFrameValues& latest() const { return latest_; }

    // Samples tested and changes found since the start, for the false-motion figure.
    std::int64_t samplesTested() const { return testedBefore_; }
    std::int64_t changesFound() const { return changedBefore_; }

    // What a line's stages on lanes read and write (AdaptiveCellsLanes.h).
    struct LineData {
        const AdaptivePattern& pattern;
        CellHistory& history;
        CellColumns& columns;
        CombEquations& comb;
        const CellFrameValues& latest;
        std::vector<LineErrors>& errors;  // [line]
        const AdaptiveField& field;
        std::int32_t line;  // 0 = kFirstPictureLine
        double noise2;
    };

private:
    void markSuspectsOfLine(const AdaptiveField& field, std::int32_t line);

    const AdaptivePattern& pattern_;
    LanePath path_;
    CellHistory history_;
    CellColumns columns_;
    CombEquations comb_;
    CellFrameValues latest_;
    std::array<std::int64_t, 2> newest_{kNever, kNever};
    std::array<std::uint8_t, 2> fresh_{};
    std::vector<LineErrors> errors_;
    std::int64_t testedBefore_ = 0;
    std::int64_t changedBefore_ = 0;
};

// The stages of a line on each compilation (AdaptiveCells.cpp, AdaptiveCellsAvx2.cpp,
// AdaptiveCellsAvx512.cpp).
void adaptiveTestLineAvx2(const AdaptiveCells::LineData& data);
void adaptiveUpdateLineAvx2(const AdaptiveCells::LineData& data);
void adaptiveTestLineAvx512(const AdaptiveCells::LineData& data);
void adaptiveUpdateLineAvx512(const AdaptiveCells::LineData& data);

}  // namespace quorvix
