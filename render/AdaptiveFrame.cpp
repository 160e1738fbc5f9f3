#include "render/AdaptiveFrame.h"

#include <algorithm>
#include <cmath>

#include "render/AdaptiveTuning.h"
#include "render/AdaptiveWeights.h"

namespace quorvix {

namespace {

static const double kCombShare = tune("comb", 0.0);   // of the comb equations in the still colour
static const double kLumaTie = tune("tie", 0.1);      // of a cell's colour to its still colour in its luma solve
static const std::int32_t kColourReach = static_cast<std::int32_t>(tune("creach", 2));  // cells either side pooled for colour, in 3 rows

struct Solved {
    double u = 0.0, v = 0.0;
    bool ok = false;
};

Solved solve2(double m11, double m12, double m22, double r1, double r2) {
    const double det = m11 * m22 - m12 * m12;
    const double scale = m11 + m22;
    if (!(scale > 0.0) || det <= 1e-6 * scale * scale) return {};
    return {(m22 * r1 - m12 * r2) / det, (m11 * r2 - m12 * r1) / det, true};
}

}  // namespace

AdaptiveFrame::AdaptiveFrame(const AdaptivePattern& pattern)
    : pattern_(pattern),
      parts_(static_cast<std::size_t>(pattern.cells())),
      combParts_(static_cast<std::size_t>(pattern.cells())),
      lumas_(static_cast<std::size_t>(pattern.cells())),
      frame_(static_cast<std::size_t>(pattern.cells())) {}

void AdaptiveFrame::compose(AdaptiveCells& cells, std::int64_t newestField, const ImageAdjust& adjust, Picture& picture) {
    cellColours(cells, newestField);
    cellLumas(cells);
    fresh_ = {cells.freshClasses(0), cells.freshClasses(1)};
    pixels(adjust, picture);
}

void AdaptiveFrame::cellColours(const AdaptiveCells& cells, std::int64_t newestField) {
    const std::int32_t perRow = pattern_.cellsPerRow();
    for (std::int32_t row = 0; row < kPictureRows; ++row)
        for (std::int32_t j = 0; j < perRow; ++j) {
            const CellSums& c = cells.at(row, j).sums;
            ColourPart& part = parts_[index(row, j)];
            part = {};
            if (c.w > 0.0) {
                part = {c.aa - c.a * c.a / c.w, c.ab - c.a * c.b / c.w, c.bb - c.b * c.b / c.w, c.sa - c.a * c.s / c.w,
                        c.sb - c.b * c.s / c.w};
            }
            lumas_[index(row, j)] = fitCell(c, kLumaTie, cells.at(row, j).uNow, cells.at(row, j).vNow).y;
            const CombEquation& e = cells.comb(row, j);
            ColourPart& comb = combParts_[index(row, j)];
            comb = {};
            if (e.field >= newestField - 1) {
                comb = {e.alpha * e.alpha, e.alpha * e.beta, e.beta * e.beta, e.alpha * e.delta, e.beta * e.delta};
            }
        }
    static const double lumaSpread = tune("lspread", 30.0);
    static const double sideRows = tune("crow", 1.0);
    for (std::int32_t row = 0; row < kPictureRows; ++row)
        for (std::int32_t j = 0; j < perRow; ++j) {
            ColourPart still, moving;
            const double y0 = lumas_[index(row, j)];
            for (std::int32_t r = std::max(0, row - 1); r <= std::min(kPictureRows - 1, row + 1); ++r)
                for (std::int32_t n = std::max(0, j - kColourReach); n <= std::min(perRow - 1, j + kColourReach); ++n) {
                    const ColourPart& p = parts_[index(r, n)];
                    const ColourPart& q = combParts_[index(r, n)];
                    const double dy = (lumas_[index(r, n)] - y0) / lumaSpread;
                    const double w = (r == row ? 1.0 : sideRows) / (1.0 + dy * dy * dy * dy);
                    still.m11 += w * p.m11 + kCombShare * q.m11;
                    still.m12 += w * p.m12 + kCombShare * q.m12;
                    still.m22 += w * p.m22 + kCombShare * q.m22;
                    still.r1 += w * p.r1 + kCombShare * q.r1;
                    still.r2 += w * p.r2 + kCombShare * q.r2;
                    moving.m11 += q.m11;
                    moving.m12 += q.m12;
                    moving.m22 += q.m22;
                    moving.r1 += q.r1;
                    moving.r2 += q.r2;
                }
            CellFrame& f = frame_[index(row, j)];
            const Solved s = solve2(still.m11, still.m12, still.m22, still.r1, still.r2);
            const Solved m = solve2(moving.m11, moving.m12, moving.m22, moving.r1, moving.r2);
            f.u0 = s.u;
            f.v0 = s.v;
            f.um = m.ok ? m.u : s.u;
            f.vm = m.ok ? m.v : s.v;
        }
}

void AdaptiveFrame::cellLumas(AdaptiveCells& cells) {
    const std::int32_t perRow = pattern_.cellsPerRow();
    for (std::int32_t row = 0; row < kPictureRows; ++row)
        for (std::int32_t j = 0; j < perRow; ++j) {
            AdaptiveCell& c = cells.at(row, j);
            CellFrame& f = frame_[index(row, j)];
            const CellFit fit = fitCell(c.sums, kLumaTie, f.u0, f.v0);
            f.ys = fit.y;
            f.still = c.sums.w > 0.0 && c.visits >= 2 && c.suspectAt <= c.lastVisit;
            f.fresh = c.lastVisit == cells.newestField(row & 1);
            f.ym = c.newest - (c.newestA * f.um + c.newestB * f.vm);
            f.moving = f.still ? 0.0 : 1.0;
            c.lumaNow = c.sums.w > 0.0 ? fit.y : 0.0;
            c.uNow = f.u0;
            c.vNow = f.v0;
        }
}

namespace {

// A fitted kernel's sum over the cells it names, when every one of them `holds`.
template <class Value, class Holds>
bool kernelSum(const AdaptiveKernel& kernel, const AdaptiveTap* taps, std::int32_t y, std::int32_t firstCell,
               std::int32_t perRow, Value value, Holds holds, double& sum) {
    double total = 0.0;
    for (std::int32_t t = 0; t < kernel.count; ++t) {
        const AdaptiveTap& tap = taps[kernel.first + t];
        const std::int32_t r = y + tap.row;
        const std::int32_t j = firstCell + tap.cell;
        if (r < 0 || r >= kPictureRows || j < 0 || j >= perRow || !holds(r, j)) return false;
        total += tap.weight * value(r, j);
    }
    sum = total;
    return true;
}

}  // namespace

void AdaptiveFrame::pixels(const ImageAdjust& adjust, Picture& picture) const {
    const std::int32_t perRow = pattern_.cellsPerRow();
    const std::int32_t width = std::min(picture.width(), pattern_.pictureWidth);
    const std::int32_t height = std::min(picture.height(), kPictureRows);
    const bool six = pattern_.classes == 4;
    const std::int32_t perBlock = 32 / pattern_.columnsPerPixel;
    const std::span<const AdaptiveFreshClasses> configs =
        six ? std::span<const AdaptiveFreshClasses>(kSixFresh) : std::span<const AdaptiveFreshClasses>(kThreeFresh);
    std::int32_t config = -1;
    for (std::size_t c = 0; c < configs.size(); ++c)
        if (configs[c].even == fresh_[0] && configs[c].odd == fresh_[1]) config = static_cast<std::int32_t>(c);
    const AdaptiveKernel* stillKernels = six ? kSixStillKernels : kThreeStillKernels;
    const AdaptiveTap* stillTaps = six ? kSixStillTaps : kThreeStillTaps;
    const AdaptiveKernel* movingKernels = six ? kSixMovingKernels : kThreeMovingKernels;
    const AdaptiveTap* movingTaps = six ? kSixMovingTaps : kThreeMovingTaps;

    const double spacing = 32.0 / pattern_.classes;
    static const double sigma = tune("sigma", 0.3) * spacing;
    static const double reach = tune("reach", 2.5) * spacing;
    static const double motionReach = tune("mreach", 16.0);
    static const double sideRow = tune("siderow", 0.5);
    const auto stillHolds = [this](std::int32_t r, std::int32_t j) { return frame_[index(r, j)].still; };
    const auto stillLuma = [this](std::int32_t r, std::int32_t j) { return frame_[index(r, j)].ys; };
    const auto freshHolds = [this](std::int32_t r, std::int32_t j) { return frame_[index(r, j)].fresh; };
    const auto movingLuma = [this](std::int32_t r, std::int32_t j) { return frame_[index(r, j)].ym; };
    for (std::int32_t y = 0; y < height; ++y) {
        std::span<std::uint32_t> out = picture.row(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const double cx = x * pattern_.columnsPerPixel + (pattern_.columnsPerPixel - 1) * 0.5;
            double ws = 0, ys = 0, wf = 0, ym = 0, wc = 0, us = 0, vs = 0, wa = 0, um = 0, vm = 0, wmo = 0, mo = 0;
            const std::int32_t first = std::max(0, static_cast<std::int32_t>((cx - 48.0) / 32.0) * pattern_.classes);
            const std::int32_t last = std::min(perRow - 1, (static_cast<std::int32_t>((cx + 48.0) / 32.0) + 1) * pattern_.classes);
            for (std::int32_t r = std::max(0, y - 1); r <= std::min(kPictureRows - 1, y + 1); ++r) {
                const std::int32_t parity = r & 1;
                const double rowWeight = r == y ? 1.0 : sideRow;
                for (std::int32_t j = first; j <= last; ++j) {
                    const double dx = pattern_.cellColumn(parity, j) - cx;
                    const CellFrame& f = frame_[index(r, j)];
                    if (std::abs(dx) <= motionReach) {
                        wmo += 1.0;
                        mo += f.moving;
                    }
                    // The fresh cells lie sparser: twice as wide for them.
                    const double w = rowWeight * std::exp(-dx * dx / (2.0 * sigma * sigma));
                    const double wide = rowWeight * std::exp(-dx * dx / (8.0 * spacing * spacing));
                    if (f.fresh && std::abs(dx) <= 3.0 * spacing) {
                        wf += wide;
                        ym += wide * f.ym;
                    }
                    if (std::abs(dx) > reach) continue;
                    if (f.still) {
                        ws += w;
                        ys += w * f.ys;
                        wc += w;
                        us += w * f.u0;
                        vs += w * f.v0;
                    }
                    wa += w;
                    um += w * f.um;
                    vm += w * f.vm;
                }
            }
            const std::int32_t block = x / perBlock;
            const std::int32_t kernel = (y & 1) * perBlock + x % perBlock;
            double sum = 0.0;
            if (kernelSum(stillKernels[kernel], stillTaps, y, block * pattern_.classes, perRow, stillLuma, stillHolds, sum)) {
                ys = sum;
                ws = 1.0;
            }
            if (config >= 0 && kernelSum(movingKernels[config * 2 * perBlock + kernel], movingTaps, y, block * pattern_.classes,
                                         perRow, movingLuma, freshHolds, sum)) {
                ym = sum;
                wf = 1.0;
            }
            double m = wmo > 0 ? std::min(1.0, 2.0 * mo / wmo) : 1.0;
            if (ws <= 0.0) m = 1.0;
            if (wf <= 0.0) m = 0.0;
            double Y = 0, U = 0, V = 0;
            if (ws > 0.0 && m < 1.0) {
                Y += (1.0 - m) * ys / ws;
                U += (1.0 - m) * us / wc;
                V += (1.0 - m) * vs / wc;
            }
            if (wf > 0.0 && m > 0.0) {
                Y += m * ym / wf;
                U += m * um / wa;
                V += m * vm / wa;
            }
            out[static_cast<std::size_t>(x)] = yuvToRgb(adjust, Y, U, V);
        }
    }
}

}  // namespace quorvix
