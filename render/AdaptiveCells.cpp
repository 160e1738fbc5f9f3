#include "render/AdaptiveCells.h"
#include "render/AdaptiveTuning.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorvix {

namespace {

// A cell's samples are forgotten by this much at every visit that finds it unchanged.
constexpr double kForget = 0.75;
// The motion test: the mean normalised error of a sample's neighbourhood above which, or its
// own above which, its cell has changed.
constexpr double kChangedMean = 8.0;
constexpr double kChangedOne = 60.0;
// The line-start jitter of a timebase error moves a sample by up to half a unit; at a luma
// edge that is this share of the step to the neighbouring cell.
constexpr double kEdgeShare = 0.14;

void addSample(CellSums& sums, const AdaptiveSample& s) {
    sums.w += 1.0;
    sums.a += s.a;
    sums.b += s.b;
    sums.aa += s.a * s.a;
    sums.ab += s.a * s.b;
    sums.bb += s.b * s.b;
    sums.s += s.value;
    sums.sa += s.value * s.a;
    sums.sb += s.value * s.b;
    sums.ss += s.value * s.value;
    sums.q2 += s.q2;
}

void scale(CellSums& sums, double f) {
    sums.w *= f;
    sums.a *= f;
    sums.b *= f;
    sums.aa *= f;
    sums.ab *= f;
    sums.bb *= f;
    sums.s *= f;
    sums.sa *= f;
    sums.sb *= f;
    sums.ss *= f;
    sums.q2 *= f;
}

// The weighted sum of squares of the cell's samples about the fit.
double residual(const CellSums& c, const CellFit& f) {
    const double fitted = f.y * f.y * c.w + 2.0 * f.y * f.u * c.a + 2.0 * f.y * f.v * c.b + f.u * f.u * c.aa +
                          2.0 * f.u * f.v * c.ab + f.v * f.v * c.bb;
    return c.ss - 2.0 * (f.y * c.s + f.u * c.sa + f.v * c.sb) + fitted;
}

}  // namespace

bool seenBothPhases(const CellSums& c) {
    if (c.w <= 0.0) return false;
    const double trace = c.aa - c.a * c.a / c.w + c.bb - c.b * c.b / c.w;
    return trace > 0.3 * c.w;
}

CellFit fitCell(const CellSums& c, double tie, double u0, double v0) {
    if (c.w <= 0.0) return {};
    const double lambda = tie * c.w;
    const double a11 = c.aa - c.a * c.a / c.w + lambda;
    const double a12 = c.ab - c.a * c.b / c.w;
    const double a22 = c.bb - c.b * c.b / c.w + lambda;
    const double r1 = c.sa - c.a * c.s / c.w + lambda * u0;
    const double r2 = c.sb - c.b * c.s / c.w + lambda * v0;
    const double det = a11 * a22 - a12 * a12;
    CellFit fit{0.0, u0, v0};
    if (det > 1e-12 * c.w * c.w) {
        fit.u = (a22 * r1 - a12 * r2) / det;
        fit.v = (a11 * r2 - a12 * r1) / det;
    }
    fit.y = (c.s - c.a * fit.u - c.b * fit.v) / c.w;
    return fit;
}

AdaptiveCells::AdaptiveCells(const AdaptivePattern& pattern)
    : pattern_(pattern),
      cells_(static_cast<std::size_t>(pattern.cells())),
      comb_(static_cast<std::size_t>(pattern.cells())),
      errors_(kFieldLines),
      innovations_(kFieldLines),
      resets_(kFieldLines) {}

void AdaptiveCells::takeField(const AdaptiveField& field, const CellParameters& parameters) {
    combEquations(field);
    testSamples(field, parameters);
    if (std::getenv("AT_debug")) {
        long tested = 0, reset = 0; double zsum = 0;
        for (int l = 0; l < kFieldLines; ++l) for (int k = 0; k < kLineSamples; ++k) { if (errors_[l][k] >= 0) { ++tested; zsum += errors_[l][k]; } reset += resets_[l][k]; }
        std::fprintf(stderr, "field %lld parity %d: tested %ld mean z %.2f resets %ld noise2 %.1f\n", (long long)field.index, field.parity, tested, tested ? zsum / tested : 0.0, reset, parameters.noise2);
        long band[6] = {};
        for (int l = 0; l < kFieldLines; ++l) for (int k = 0; k < kLineSamples; ++k) if (resets_[l][k]) { int row = pictureRow(field.parity, l + kFirstPictureLine); band[row < 144 ? 0 : row < 192 ? 1 : row < 288 ? 2 : row < 432 ? 3 : 4]++; }
        std::fprintf(stderr, "   one %ld mean %ld\n", oneCount_, meanCount_);
        std::fprintf(stderr, "   by band %ld %ld %ld %ld %ld\n", band[0], band[1], band[2], band[3], band[4]);
    }
    updateCells(field);
    markSuspects(field);
    std::uint8_t classes = 0;
    for (const auto& line : field.lines)
        for (const AdaptiveSample& sample : line)
            if (sample.cell >= 0) classes = static_cast<std::uint8_t>(classes | 1u << (sample.cell % pattern_.classes));
    newest_[static_cast<std::size_t>(field.parity)] = field.index;
    fresh_[static_cast<std::size_t>(field.parity)] = classes;
}

void AdaptiveCells::combEquations(const AdaptiveField& field) {
    for (std::int32_t li = 1; li + 1 < kFieldLines; ++li) {
        const auto l = static_cast<std::size_t>(li);
        if (!field.present[l - 1] || !field.present[l + 1]) continue;
        const std::int32_t row = pictureRow(field.parity, li + kFirstPictureLine);
        for (std::size_t k = 0; k < kLineSamples; ++k) {
            const AdaptiveSample& above = field.lines[l - 1][k];
            const AdaptiveSample& below = field.lines[l + 1][k];
            if (above.cell < 0) continue;
            comb(row, above.cell) = {above.a - below.a, above.b - below.b, above.value - below.value, field.index};
        }
    }
}

double AdaptiveCells::lumaSlope(std::int32_t row, std::int32_t j) const {
    // Along the row the cells lie too far apart for a fine grating (they alias); the rows
    // above and below are sampled two columns over, which shows the slope of vertical detail.
    // Of those the nearer in luma, so that a horizontal edge does not count.
    const std::int32_t perRow = pattern_.cellsPerRow();
    const double y = at(row, j).lumaNow;
    double along = 0.0;
    if (j > 0) along = std::max(along, std::abs(y - at(row, j - 1).lumaNow));
    if (j + 1 < perRow) along = std::max(along, std::abs(y - at(row, j + 1).lumaNow));
    const double up = row > 0 ? std::abs(y - at(row - 1, j).lumaNow) : 0.0;
    const double down = row + 1 < kPictureRows ? std::abs(y - at(row + 1, j).lumaNow) : 0.0;
    const double across = std::min(up, down);
    return std::max(along, across);
}

void AdaptiveCells::testSamples(const AdaptiveField& field, const CellParameters& parameters) {
    static const double edgeShare = tune("edge", 0.2);
    for (std::int32_t li = 0; li < kFieldLines; ++li) {
        const auto l = static_cast<std::size_t>(li);
        errors_[l].fill(-1.0);
        innovations_[l].fill(0.0);
        if (!field.present[l]) continue;
        const std::int32_t row = pictureRow(field.parity, li + kFirstPictureLine);
        for (std::size_t k = 0; k < kLineSamples; ++k) {
            const AdaptiveSample& s = field.lines[l][k];
            if (s.cell < 0) continue;
            const AdaptiveCell& c = at(row, s.cell);
            if (c.visits == 0) continue;
            // Only a cell with both phases can predict a sample: with one, its colour is unknown.
            if (!seenBothPhases(c.sums)) continue;
            const CellFit fit = fitCell(c.sums, 0.02, c.uNow, c.vNow);
            const double predicted = fit.y + s.a * fit.u + s.b * fit.v;
            static const double scatterScale = tune("scatter", 1.0);
            const double scatter = scatterScale * std::max(0.0, residual(c.sums, fit)) / c.sums.w;
            const double edge = edgeShare * lumaSlope(row, s.cell);
            const double allowed = s.q2 / 12.0 + c.sums.q2 / c.sums.w / 12.0 + parameters.noise2 + edge * edge + scatter;
            const double e = s.value - predicted;
            static const double wobbleShare = tune("wobble", 1.0);
            errors_[l][k] = e * e / (allowed + wobbleShare * c.wobble);
            innovations_[l][k] = e * e;
            if (std::getenv("AT_cell") && errors_[l][k] > 30 && field.index > 100)
                std::fprintf(stderr, "  y %.0f left %.0f right %.0f up %.0f down %.0f slope %.1f\n", c.lumaNow, at(row, s.cell - 1).lumaNow, at(row, s.cell + 1).lumaNow, at(row - 1, s.cell).lumaNow, at(row + 1, s.cell).lumaNow, lumaSlope(row, s.cell)),
                std::fprintf(stderr, "field %lld row %d cell %d visits %d: value %.0f a %.3f b %.3f q2 %.0f predicted %.1f allowed %.1f z %.2f both %d w %.2f\n",
                             (long long)field.index, row, s.cell, c.visits, s.value, s.a, s.b, s.q2, predicted, allowed, errors_[l][k], seenBothPhases(c.sums), c.sums.w);
        }
    }
    // A sample's neighbourhood: lines L - 1 .. L + 1, both sets, samples i - 1 .. i + 1.
    for (std::int32_t li = 0; li < kFieldLines; ++li) {
        const auto l = static_cast<std::size_t>(li);
        for (std::int32_t k = 0; k < kLineSamples; ++k) {
            const double own = errors_[l][static_cast<std::size_t>(k)];
            bool reset = own > kChangedOne;
            if (reset) ++oneCount_;
            if (!reset && own >= 0.0) {
                // The mean of each line's six, and of those the middle: a timebase error moves
                // whole lines, each its own way, where a change in the scene reaches its neighbours.
                const std::int32_t i = k % kSamplesPerLine;
                std::array<double, 3> means{};
                int lines = 0;
                for (std::int32_t near = std::max(0, li - 1); near <= std::min(kFieldLines - 1, li + 1); ++near) {
                    double sum = 0.0;
                    int count = 0;
                    for (std::int32_t set = 0; set < 2; ++set)
                        for (std::int32_t n = std::max(0, i - 1); n <= std::min(kSamplesPerLine - 1, i + 1); ++n) {
                            const double e = errors_[static_cast<std::size_t>(near)][static_cast<std::size_t>(set * kSamplesPerLine + n)];
                            if (e < 0.0) continue;
                            sum += e;
                            ++count;
                        }
                    if (count > 0) means[static_cast<std::size_t>(lines++)] = sum / count;
                }
                // Of two lines (at the field's edges) the smaller.
                const double middle = lines == 3   ? std::max(std::min(means[0], means[1]), std::min(std::max(means[0], means[1]), means[2]))
                                      : lines == 2 ? std::min(means[0], means[1])
                                                   : means[0];
                reset = middle > kChangedMean;
                if (reset) ++meanCount_;
            }
            resets_[l][static_cast<std::size_t>(k)] = reset;
        }
    }
}

void AdaptiveCells::updateCells(const AdaptiveField& field) {
    for (std::int32_t li = 0; li < kFieldLines; ++li) {
        const auto l = static_cast<std::size_t>(li);
        if (!field.present[l]) continue;
        const std::int32_t row = pictureRow(field.parity, li + kFirstPictureLine);
        for (std::size_t k = 0; k < kLineSamples; ++k) {
            const AdaptiveSample& s = field.lines[l][k];
            if (s.cell < 0) continue;
            AdaptiveCell& c = at(row, s.cell);
            if (c.lastVisit == field.index) continue;  // two samples of the field on one cell: the first
            if (resets_[l][k] || c.visits == 0) {
                if (c.visits != 0) c.changedAt = field.index;
                c.sums = CellSums{};
                c.visits = 0;
            } else {
                scale(c.sums, kForget);
            }
            addSample(c.sums, s);
            ++c.visits;
            // How much the cell's samples wander while it is still: a timebase error moves
            // them at its edges from visit to visit. Kept over resets, which it may have caused.
            static const double wobbleKeep = tune("wobblekeep", 0.8);
            if (!resets_[l][k] && errors_[l][k] >= 0.0) c.wobble = wobbleKeep * c.wobble + (1.0 - wobbleKeep) * innovations_[l][k];
            c.newest = s.value;
            c.newestA = s.a;
            c.newestB = s.b;
            c.lastVisit = field.index;
        }
    }
}

void AdaptiveCells::markSuspects(const AdaptiveField& field) {
    const std::int32_t perRow = pattern_.cellsPerRow();
    const std::int32_t reach = pattern_.classes;  // one 32-column period either side
    for (std::int32_t li = 0; li < kFieldLines; ++li) {
        if (!field.present[static_cast<std::size_t>(li)]) continue;
        const std::int32_t row = pictureRow(field.parity, li + kFirstPictureLine);
        for (std::int32_t j = 0; j < perRow; ++j) {
            AdaptiveCell& c = at(row, j);
            if (c.lastVisit == field.index) continue;
            for (std::int32_t n = std::max(0, j - reach); n <= std::min(perRow - 1, j + reach); ++n) {
                const AdaptiveCell& near = at(row, n);
                if (near.lastVisit == field.index && near.changedAt == field.index) {
                    c.suspectAt = field.index;
                    break;
                }
            }
        }
    }
}

}  // namespace quorvix
