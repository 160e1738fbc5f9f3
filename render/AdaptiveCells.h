#pragma once
// The cells of the adaptive picture: per picture row and sampled column, a weighted
// least-squares sum of the samples it has had since its last reset under the model
// value = Y + U a + V b, and when it was visited and last seen to change. A field updates the
// cells its samples fall to: where a sample (with its neighbours) does not fit what the cell
// holds, the cell starts again from it; otherwise its old samples are forgotten by a quarter
// and the sample is added. Unvisited cells beside a change are suspect until their next visit.
//
// A field is taken in two stages, each over a range of its lines, so that two workers can
// share them: testLines (the samples' errors against the cells, once the lines are read into
// the field, readFieldLine), then decideAndUpdate (the motion test over each sample's
// neighbourhood, which needs the errors of the lines above and below, the comb equations, the
// cells' updates and the suspects).
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/AdaptiveField.h"
#include "render/AdaptivePattern.h"

namespace quorvix {

inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min() / 2;

// Sums over a cell's samples of weight x each product: w, w a, w b, w aa, w ab, w bb, w s,
// w s a, w s b, w s s, and w q2 (the square of the quantisation step).
struct CellSums {
    double w = 0.0, a = 0.0, b = 0.0, aa = 0.0, ab = 0.0, bb = 0.0, s = 0.0, sa = 0.0, sb = 0.0, ss = 0.0, q2 = 0.0;
};

// The solution of a cell's sums: Y, U, V.
struct CellFit {
    double y = 0.0, u = 0.0, v = 0.0;
};

struct CellState {
    CellSums sums;
    // What it predicts its next sample from (its fit, tied lightly to the colour of the frame
    // before its last visit), and how far its samples scatter about that fit.
    CellFit fit;
    double scatter = 0.0;
    bool bothPhases = false;
    double wobble = 0.0;       // a moving mean of its squared errors while unchanged
    std::int32_t visits = 0;   // since its last reset
    std::int64_t changedAt = kNever;  // the latest field whose sample showed it had changed
};

// The cells as the frame reads them, one entry per cell (at AdaptivePattern::cellAt), kept by
// each update: the colour part of its sums (their normal equations in U and V with the luma
// eliminated), the means its luma comes from (luma = sMean - aMean U - bMean V), its luma with
// the colour of the latest frame, its newest sample, and when it was visited. Floats, which the
// frame's lanes read as doubles: the frame streams through every cell, and half the bytes is
// half its time. Field numbers are doubles, whole numbers far inside their 53 bits.
using CellValues = std::vector<float>;
struct CellColumns {
    explicit CellColumns(const AdaptivePattern& pattern);

    CellValues m11, m12, m22, r1, r2;
    CellValues weight, aMean, bMean, sMean;
    CellValues lumaBefore;
    CellValues newest, newestA, newestB;
    std::vector<double> lastVisit;  // the field of its newest sample; kNever before the first
    CellValues visits;              // since its last reset (a small count)
    CellValues suspect;             // 1: a neighbour changed since its last visit
    CellValues exists;              // 1 for a cell, 0 for the pads between the classes
};

// What the latest frame made of each cell: its still luma and colour, which the motion test
// predicts from.
struct CellFrameValues {
    explicit CellFrameValues(std::size_t cells) : luma(cells), u(cells), v(cells) {}
    CellValues luma, u, v;
};


// Whether the cell has samples of both opposite phases: its colour part has weight.
bool seenBothPhases(const CellSums& sums);
// Y, U and V of the sums, the colour tied by `tie` (times the weight) to (u0, v0).
CellFit fitCell(const CellSums& sums, double tie, double u0, double v0);

struct CellParameters {
    double noise2 = 0.0;  // the noise's variance, ADC units squared
};

class AdaptiveCells {
public:
    explicit AdaptiveCells(const AdaptivePattern& pattern);

    const AdaptivePattern& pattern() const { return pattern_; }
    // The cell's state (row-major, no pads); its entries in the per-cell arrays are at pattern().cellAt.
    std::size_t index(std::int32_t row, std::int32_t j) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(pattern_.cellsPerRow()) + static_cast<std::size_t>(j);
    }

    // The stages of a field, each over its lines [first, last) (0 = kFirstPictureLine).
    void testLines(const AdaptiveField& field, const CellParameters& parameters, std::int32_t first, std::int32_t last);
    void decideAndUpdate(const AdaptiveField& field, std::int32_t first, std::int32_t last);
    // After both stages, on one thread: the field becomes its parity's newest.
    void finishField(const AdaptiveField& field);

    // The newest field taken of each row parity ([0] even rows), and the classes its samples fell to.
    std::int64_t newestField(std::int32_t parity) const { return newest_[static_cast<std::size_t>(parity)]; }
    std::uint8_t freshClasses(std::int32_t parity) const { return fresh_[static_cast<std::size_t>(parity)]; }

    const CellColumns& columns() const { return columns_; }
    // The comb equations U alpha + V beta = delta from lines L - 1 and L + 1 of the newest field
    // of each parity, at the cells of line L's samples, and the field they came from.
    struct Comb {
        explicit Comb(std::size_t cells)
            : alpha(cells), beta(cells), delta(cells), field(cells, static_cast<double>(kNever)) {}
        CellValues alpha, beta, delta;
        std::vector<double> field;
    };
    const Comb& comb() const { return comb_; }
    CellFrameValues& latest() { return latest_; }
    const CellFrameValues& latest() const { return latest_; }

    // Samples tested and changes found since the start, for the false-motion figure.
    std::int64_t samplesTested() const;
    std::int64_t changesFound() const;

private:
    void testLine(const AdaptiveField& field, std::int32_t line, const CellParameters& parameters);
    void combLine(const AdaptiveField& field, std::int32_t line);
    void decideLine(const AdaptiveField& field, std::int32_t line);
    void updateLine(const AdaptiveField& field, std::int32_t line);
    void markSuspectsOfLine(const AdaptiveField& field, std::int32_t line);
    void refreshColumns(CellState& cell, std::size_t at);
    // How much the luma changes at the cell, from its neighbours of the latest frame.
    double lumaStep(std::int32_t row, std::int32_t j) const;

    const AdaptivePattern& pattern_;
    std::vector<CellState> cells_;
    CellColumns columns_;
    Comb comb_;
    CellFrameValues latest_;
    std::array<std::int64_t, 2> newest_{kNever, kNever};
    std::array<std::uint8_t, 2> fresh_{};
    // Per sample of the field being taken: its normalised error (negative: not tested), its
    // squared error, and whether its cell starts again.
    std::vector<std::array<double, kLineSamples>> errors_;
    std::vector<std::array<double, kLineSamples>> squares_;
    std::vector<std::array<double, kSamplesPerLine>> nearSums_;  // of a line's errors about each index
    std::vector<std::array<std::int32_t, kSamplesPerLine>> nearCounts_;
    std::vector<std::array<std::uint8_t, kLineSamples>> resets_;
    // Per line of the field, the counts behind samplesTested and changesFound.
    std::vector<std::int64_t> tested_;
    std::vector<std::int64_t> changed_;
    std::int64_t testedBefore_ = 0;
    std::int64_t changedBefore_ = 0;
};

}  // namespace quorvix
