#pragma once
// The cells of the adaptive picture: per picture row and sampled column, a weighted
// least-squares sum of the samples it has had since its last reset under the model
// value = Y + U a + V b, and when it was visited, reset and last suspected of a change.
// A field updates the cells its samples fall to: where a sample (with its neighbours) does
// not fit what the cell holds, the cell starts again from it; otherwise the old samples are
// forgotten by a quarter and the sample is added.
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

struct AdaptiveCell {
    CellSums sums;
    double newest = 0.0, newestA = 0.0, newestB = 0.0;  // its latest sample
    std::int32_t visits = 0;                             // since its last reset
    std::int64_t lastVisit = kNever;
    std::int64_t changedAt = kNever;  // the latest field whose sample showed it had changed
    std::int64_t suspectAt = kNever;
    // From the latest frame: its still luma and colour, for the motion test's edge term and
    // the test of a cell that has seen one phase only.
    double lumaNow = 0.0, uNow = 0.0, vNow = 0.0;
    double wobble = 0.0;  // a moving mean of its squared errors while unchanged
};

// Colour equations U alpha + V beta = delta from lines L - 1 and L + 1 of a field, at the
// cells of line L's samples; the newest field of each parity.
struct CombEquation {
    double alpha = 0.0, beta = 0.0, delta = 0.0;
    std::int64_t field = kNever;
};

// The solution of a cell's sums: Y, U, V.
struct CellFit {
    double y = 0.0, u = 0.0, v = 0.0;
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
    AdaptiveCell& at(std::int32_t row, std::int32_t j) { return cells_[index(row, j)]; }
    const AdaptiveCell& at(std::int32_t row, std::int32_t j) const { return cells_[index(row, j)]; }
    CombEquation& comb(std::int32_t row, std::int32_t j) { return comb_[index(row, j)]; }
    const CombEquation& comb(std::int32_t row, std::int32_t j) const { return comb_[index(row, j)]; }

    // The field's comb equations, motion test and updates, in that order.
    void takeField(const AdaptiveField& field, const CellParameters& parameters);

    // The newest field taken of each row parity ([0] even rows), and the classes its samples fell to.
    std::int64_t newestField(std::int32_t parity) const { return newest_[static_cast<std::size_t>(parity)]; }
    std::uint8_t freshClasses(std::int32_t parity) const { return fresh_[static_cast<std::size_t>(parity)]; }

private:
    std::size_t index(std::int32_t row, std::int32_t j) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(pattern_.cellsPerRow()) + static_cast<std::size_t>(j);
    }
    void combEquations(const AdaptiveField& field);
    void testSamples(const AdaptiveField& field, const CellParameters& parameters);
    void updateCells(const AdaptiveField& field);
    void markSuspects(const AdaptiveField& field);
    // How fast the luma changes at the cell, per column, from its neighbours of the latest frame.
    double lumaSlope(std::int32_t row, std::int32_t j) const;

    const AdaptivePattern& pattern_;
    std::array<std::int64_t, 2> newest_{kNever, kNever};
    std::array<std::uint8_t, 2> fresh_{};
    std::vector<AdaptiveCell> cells_;
    std::vector<CombEquation> comb_;
    // Per sample of the field being taken: its normalised error (negative: not tested), and
    // whether its cell starts again.
    std::vector<std::array<double, kLineSamples>> errors_;
    std::vector<std::array<double, kLineSamples>> innovations_;  // the squared error itself
    std::vector<std::array<bool, kLineSamples>> resets_;
    long oneCount_ = 0, meanCount_ = 0;
};

}  // namespace quorvix
