#include "render/AdaptiveFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "decode/ColourLanes.h"
#include "render/AdaptiveTuning.h"
#include "render/AdaptiveWeights.h"

namespace quorvix {

namespace {

constexpr double kLumaTie = 0.1;          // of a cell's colour to its still colour in its luma solve
constexpr std::int32_t kColourReach = 2;  // cells either side pooled for colour, in 3 rows
constexpr double kLumaSpread = 30.0;      // ADC units: cells this far from the cell's luma count half
constexpr double kMotionGain = 2.0;       // of the share of moving cells about a pixel

// Cell flags.
constexpr std::uint8_t kStill = 1;   // holds a still luma: both phases since its reset, not suspect
constexpr std::uint8_t kFresh = 2;   // its newest sample is of its parity's newest field
constexpr std::uint8_t kMoving = 4;  // not still

struct Pooled {
    double m11 = 0.0, m12 = 0.0, m22 = 0.0, r1 = 0.0, r2 = 0.0;
};

struct Solved {
    double u = 0.0, v = 0.0;
    bool ok = false;
};

Solved solve2(const Pooled& p) {
    const double det = p.m11 * p.m22 - p.m12 * p.m12;
    const double scale = p.m11 + p.m22;
    if (!(scale > 0.0) || det <= 1e-6 * scale * scale) return {};
    return {(p.m22 * p.r1 - p.m12 * p.r2) / det, (p.m11 * p.r2 - p.m12 * p.r1) / det, true};
}

const std::span<const AdaptiveFreshClasses> freshConfigs(const AdaptivePattern& pattern) {
    if (pattern.classes == 4) return kSixFresh;
    return kThreeFresh;
}

}  // namespace

AdaptiveFrame::AdaptiveFrame(const AdaptivePattern& pattern)
    : pattern_(pattern),
      u0_(pattern.cellArraySize()),
      v0_(pattern.cellArraySize()),
      um_(pattern.cellArraySize()),
      vm_(pattern.cellArraySize()),
      ys_(pattern.cellArraySize()),
      ym_(pattern.cellArraySize()),
      flags_(pattern.cellArraySize()) {}

void AdaptiveFrame::prepare(const AdaptiveCells& cells) {
    newest_ = {cells.newestField(0), cells.newestField(1)};
    combOldest_ = std::min(newest_[0], newest_[1]);
    movingKernels_ = nullptr;
    const std::span<const AdaptiveFreshClasses> configs = freshConfigs(pattern_);
    const AdaptiveKernel* kernels = pattern_.classes == 4 ? kSixMovingKernels : kThreeMovingKernels;
    const std::size_t perConfig = 2 * static_cast<std::size_t>(32 / pattern_.columnsPerPixel);
    for (std::size_t c = 0; c < configs.size(); ++c) {
        if (configs[c].even == cells.freshClasses(0) && configs[c].odd == cells.freshClasses(1)) movingKernels_ = kernels + c * perConfig;
    }
}

void AdaptiveFrame::cellRows(AdaptiveCells& cells, std::int32_t first, std::int32_t last) {
    for (std::int32_t row = first; row < last; ++row) cellRow(cells, row);
}

void AdaptiveFrame::cellRow(AdaptiveCells& cells, std::int32_t row) {
    const std::int32_t perRow = pattern_.cellsPerRow();
    const CellColumns& c = cells.columns();
    const AdaptiveCells::Comb& comb = cells.comb();
    CellFrameValues& latest = cells.latest();
    const std::int32_t top = std::max(0, row - 1);
    const std::int32_t bottom = std::min(kPictureRows - 1, row + 1);
    for (std::int32_t j = 0; j < perRow; ++j) {
        const std::size_t at = index(row, j);
        const double y0 = c.lumaBefore[at];
        Pooled still, moving;
        for (std::int32_t r = top; r <= bottom; ++r)
            for (std::int32_t n = std::max(0, j - kColourReach); n <= std::min(perRow - 1, j + kColourReach); ++n) {
                const std::size_t near = index(r, n);
                if (c.weight[near] > 0.0) {
                    // Like luma, like colour: a cell across a luma edge counts little.
                    const double t = (c.lumaBefore[near] - y0) / kLumaSpread;
                    const double t2 = t * t;
                    const double w = 1.0 / (1.0 + t2 * t2);
                    still.m11 += w * c.m11[near];
                    still.m12 += w * c.m12[near];
                    still.m22 += w * c.m22[near];
                    still.r1 += w * c.r1[near];
                    still.r2 += w * c.r2[near];
                }
                if (comb.field[near] >= combOldest_) {
                    const double alpha = comb.alpha[near], beta = comb.beta[near], delta = comb.delta[near];
                    moving.m11 += alpha * alpha;
                    moving.m12 += alpha * beta;
                    moving.m22 += beta * beta;
                    moving.r1 += alpha * delta;
                    moving.r2 += beta * delta;
                }
            }
        const Solved s = solve2(still);
        const Solved m = solve2(moving);
        u0_[at] = s.u;
        v0_[at] = s.v;
        um_[at] = m.ok ? m.u : s.u;
        vm_[at] = m.ok ? m.v : s.v;

        // The cell's own colour along its phase, the still colour across it.
        const double w = c.weight[at];
        double ys = 0.0;
        if (w > 0.0) {
            const double lambda = kLumaTie;
            const double a11 = c.m11[at] / w + lambda, a12 = c.m12[at] / w, a22 = c.m22[at] / w + lambda;
            const double r1 = c.r1[at] / w + lambda * s.u, r2 = c.r2[at] / w + lambda * s.v;
            const double det = a11 * a22 - a12 * a12;
            const double u = (a22 * r1 - a12 * r2) / det;
            const double v = (a11 * r2 - a12 * r1) / det;
            ys = c.sMean[at] - c.aMean[at] * u - c.bMean[at] * v;
        }
        ys_[at] = ys;
        ym_[at] = c.newest[at] - (c.newestA[at] * um_[at] + c.newestB[at] * vm_[at]);
        const bool isStill = w > 0.0 && c.visits[at] >= 2 && c.suspect[at] == 0;
        const bool isFresh = c.lastVisit[at] == newest_[static_cast<std::size_t>(row & 1)];
        flags_[at] = static_cast<std::uint8_t>((isStill ? kStill : kMoving) | (isFresh ? kFresh : 0));
        latest.luma[at] = ys;
        latest.u[at] = s.u;
        latest.v[at] = s.v;
    }
}

void AdaptiveFrame::pixelRows(const ColourFactors& colour, Picture& picture, std::int32_t first, std::int32_t last) const {
    for (std::int32_t y = first; y < last; ++y) pixelRow(colour, picture.row(y), y);
}

namespace {

// A fitted kernel's sum over the cells it names, when every one of them has `flag`.
bool kernelSum(const AdaptivePattern& pattern, const AdaptiveKernel& kernel, const AdaptiveTap* taps, std::int32_t y,
               std::int32_t firstCell, std::int32_t perRow, const std::vector<double>& values, const std::vector<std::uint8_t>& flags,
               std::uint8_t flag, double& sum) {
    double total = 0.0;
    for (std::int32_t t = 0; t < kernel.count; ++t) {
        const AdaptiveTap& tap = taps[kernel.first + t];
        const std::int32_t r = y + tap.row;
        const std::int32_t j = firstCell + tap.cell;
        if (r < 0 || r >= kPictureRows || j < 0 || j >= perRow) return false;
        const std::size_t at = pattern.cellAt(r, j);
        if ((flags[at] & flag) == 0) return false;
        total += tap.weight * values[at];
    }
    sum = total;
    return true;
}

// The cells of a row about a column: the one at or before it and the one after (the same one
// at the row's ends), and how far the column lies from the first to the second.
struct Bracket {
    std::int32_t left = 0, right = 0;
    double f = 0.0;
};

Bracket bracket(const AdaptivePattern& pattern, std::int32_t parity, double column) {
    const std::int32_t perRow = pattern.cellsPerRow();
    const auto block = static_cast<std::int32_t>(column) / 32;
    std::int32_t left = block * pattern.classes - 1;  // the last of the block before, unless one of this block lies at or before
    for (std::int32_t c = 0; c < pattern.classes; ++c)
        if (pattern.cellColumn(parity, block * pattern.classes + c) <= column) left = block * pattern.classes + c;
    left = std::clamp(left, 0, perRow - 1);
    const std::int32_t right = pattern.cellColumn(parity, left) > column ? left : std::min(perRow - 1, left + 1);
    const double cl = pattern.cellColumn(parity, left), cr = pattern.cellColumn(parity, right);
    return {left, right, cr > cl ? std::clamp((column - cl) / (cr - cl), 0.0, 1.0) : 0.0};
}

}  // namespace

void AdaptiveFrame::pixelRow(const ColourFactors& colour, std::span<std::uint32_t> out, std::int32_t y) const {
    const std::int32_t perRow = pattern_.cellsPerRow();
    const std::int32_t width = std::min(static_cast<std::int32_t>(out.size()), pattern_.pictureWidth);
    const bool six = pattern_.classes == 4;
    const std::int32_t perBlock = 32 / pattern_.columnsPerPixel;
    const AdaptiveKernel* stillKernels = six ? kSixStillKernels : kThreeStillKernels;
    const AdaptiveTap* stillTaps = six ? kSixStillTaps : kThreeStillTaps;
    const AdaptiveTap* movingTaps = six ? kSixMovingTaps : kThreeMovingTaps;
    const std::int32_t parity = y & 1;
    const std::int32_t top = std::max(0, y - 1);
    const std::int32_t bottom = std::min(kPictureRows - 1, y + 1);
    // The cells a pixel's colour and motion come from: the two of its row about its centre, and
    // those within half a block of it in the three rows.
    const std::int32_t motionReach = pattern_.classes / 2;
    for (std::int32_t x = 0; x < width; ++x) {
        const std::int32_t block = x / perBlock;
        const std::int32_t kernel = parity * perBlock + x % perBlock;
        const double cx = x * pattern_.columnsPerPixel + (pattern_.columnsPerPixel - 1) * 0.5;
        // The row's cell at or before the centre, and the one after; their colours, and
        // those of the rows above and below at half the weight.
        double us = 0.0, vs = 0.0, um = 0.0, vm = 0.0, wc = 0.0;
        Bracket own{};
        for (std::int32_t row = top; row <= bottom; ++row) {
            const Bracket b = bracket(pattern_, row & 1, cx);
            if (row == y) own = b;
            const double w = row == y ? 1.0 : 0.5;
            const std::size_t ia = index(row, b.left), ib = index(row, b.right);
            us += w * ((1.0 - b.f) * u0_[ia] + b.f * u0_[ib]);
            vs += w * ((1.0 - b.f) * v0_[ia] + b.f * v0_[ib]);
            um += w * ((1.0 - b.f) * um_[ia] + b.f * um_[ib]);
            vm += w * ((1.0 - b.f) * vm_[ia] + b.f * vm_[ib]);
            wc += w;
        }
        us /= wc;
        vs /= wc;
        um /= wc;
        vm /= wc;
        const std::int32_t left = own.left;

        std::int32_t moving = 0, counted = 0;
        for (std::int32_t row = top; row <= bottom; ++row)
            for (std::int32_t j = std::max(0, left - motionReach + 1); j <= std::min(perRow - 1, left + motionReach); ++j) {
                moving += (flags_[index(row, j)] & kMoving) != 0 ? 1 : 0;
                ++counted;
            }
        double m = std::min(1.0, kMotionGain * moving / counted);

        double ys = 0.0, ym = 0.0;
        bool still = kernelSum(pattern_, stillKernels[kernel], stillTaps, y, block * pattern_.classes, perRow, ys_, flags_, kStill, ys);
        if (!still) {
            // Where the fitted kernel reaches a cell that is not still (or past the picture's
            // edge): between the row's two cells about the pixel, when both are still.
            const std::size_t ia = index(y, own.left), ib = index(y, own.right);
            still = (flags_[ia] & flags_[ib] & kStill) != 0;
            ys = (1.0 - own.f) * ys_[ia] + own.f * ys_[ib];
        }
        bool fresh = movingKernels_ != nullptr &&
                     kernelSum(pattern_, movingKernels_[kernel], movingTaps, y, block * pattern_.classes, perRow, ym_, flags_, kFresh, ym);
        if (!fresh) {
            // No fitted kernel for these cells: the nearest fresh cell of the three rows.
            double best = 1e9;
            for (std::int32_t row = top; row <= bottom; ++row)
                for (std::int32_t j = std::max(0, left - pattern_.classes); j <= std::min(perRow - 1, left + pattern_.classes); ++j) {
                    const std::size_t at = index(row, j);
                    const double d = std::abs(pattern_.cellColumn(row & 1, j) - cx) + (row == y ? 0.0 : 4.0);
                    if ((flags_[at] & kFresh) != 0 && d < best) {
                        best = d;
                        ym = ym_[at];
                        fresh = true;
                    }
                }
        }
        if (!still) m = 1.0;
        if (!fresh) m = still ? 0.0 : m;
        const double Y = (1.0 - m) * ys + m * ym;
        const double U = (1.0 - m) * us + m * um;
        const double V = (1.0 - m) * vs + m * vm;
        using One = Lanes<1>;
        out[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(
            pixelOf<One>(colour, One::F64{Y}, redTermOf<One>(colour, One::F64{V}), blueTermOf<One>(colour, One::F64{U}))[0]);
    }
}

}  // namespace quorvix
