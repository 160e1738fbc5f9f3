#include "render/AdaptiveCells.h"

#include <algorithm>
#include <cmath>
#include <numeric>


namespace quorvix {

namespace {

// A cell's samples are forgotten by this much at every visit that finds it unchanged.
constexpr double kForget = 0.75;
// The motion test: the mean normalised error of a sample's neighbourhood above which, or its
// own above which, its cell has changed.
constexpr double kChangedMean = 8.0;
constexpr double kChangedOne = 60.0;
// A cell's colour is tied this lightly to the latest frame's when it predicts a sample (its
// own samples settle its colour along their phase; across it, where they say nothing, this).
constexpr double kPredictionTie = 0.1;
// The line-start jitter of a timebase error moves a sample by up to about a unit: at a luma
// edge, whose band-limited slope reaches 0.42 of its step per unit, up to this share of the
// step to the neighbouring cell as a standard deviation.
constexpr double kEdgeShare = 0.2;
// The moving mean of a cell's squared errors keeps this much of its past at each visit.
constexpr double kWobbleKeep = 0.8;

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
    const double trace = c.aa + c.bb - (c.a * c.a + c.b * c.b) / c.w;
    return trace > 0.3 * c.w;
}

CellFit fitCell(const CellSums& c, double tie, double u0, double v0) {
    if (c.w <= 0.0) return {};
    const double perWeight = 1.0 / c.w;
    const double aMean = c.a * perWeight, bMean = c.b * perWeight, sMean = c.s * perWeight;
    const double lambda = tie * c.w;
    const double a11 = c.aa - c.a * aMean + lambda;
    const double a12 = c.ab - c.a * bMean;
    const double a22 = c.bb - c.b * bMean + lambda;
    const double r1 = c.sa - c.a * sMean + lambda * u0;
    const double r2 = c.sb - c.b * sMean + lambda * v0;
    const double det = a11 * a22 - a12 * a12;
    CellFit fit{0.0, u0, v0};
    if (det > 1e-12 * c.w * c.w) {
        const double perDet = 1.0 / det;
        fit.u = (a22 * r1 - a12 * r2) * perDet;
        fit.v = (a11 * r2 - a12 * r1) * perDet;
    }
    fit.y = sMean - aMean * fit.u - bMean * fit.v;
    return fit;
}

CellColumns::CellColumns(const AdaptivePattern& pattern) {
    const std::size_t size = pattern.cellArraySize();
    for (CellValues* column : {&m11, &m12, &m22, &r1, &r2, &weight, &aMean, &bMean, &sMean, &lumaBefore, &newest, &newestA,
                               &newestB, &visits, &suspect, &exists})
        column->assign(size, 0.0f);
    lastVisit.assign(size, static_cast<double>(kNever));
    for (std::int32_t row = 0; row < kPictureRows; ++row)
        for (std::int32_t j = 0; j < pattern.cellsPerRow(); ++j) exists[pattern.cellAt(row, j)] = 1.0f;
}

AdaptiveCells::AdaptiveCells(const AdaptivePattern& pattern)
    : pattern_(pattern),
      cells_(static_cast<std::size_t>(pattern.cells())),
      columns_(pattern),
      comb_(pattern.cellArraySize()),
      latest_(pattern.cellArraySize()),
      errors_(kFieldLines),
      squares_(kFieldLines),
      nearSums_(kFieldLines),
      nearCounts_(kFieldLines),
      resets_(kFieldLines),
      tested_(kFieldLines),
      changed_(kFieldLines) {}

void AdaptiveCells::testLines(const AdaptiveField& field, const CellParameters& parameters, std::int32_t first,
                              std::int32_t last) {
    for (std::int32_t line = first; line < last; ++line) testLine(field, line, parameters);
}

void AdaptiveCells::decideAndUpdate(const AdaptiveField& field, std::int32_t first, std::int32_t last) {
    for (std::int32_t line = first; line < last; ++line) {
        combLine(field, line);
        decideLine(field, line);
        updateLine(field, line);
        markSuspectsOfLine(field, line);
    }
}

void AdaptiveCells::finishField(const AdaptiveField& field) {
    std::uint8_t classes = 0;
    for (std::int32_t line = 0; line < kFieldLines; ++line) {
        if (!field.present[static_cast<std::size_t>(line)]) continue;
        for (const AdaptiveSample& sample : field.lines[static_cast<std::size_t>(line)])
            if (sample.cell >= 0) classes = static_cast<std::uint8_t>(classes | 1u << (sample.cell % pattern_.classes));
    }
    newest_[static_cast<std::size_t>(field.parity)] = field.index;
    fresh_[static_cast<std::size_t>(field.parity)] = classes;
    testedBefore_ += std::accumulate(tested_.begin(), tested_.end(), std::int64_t{0});
    changedBefore_ += std::accumulate(changed_.begin(), changed_.end(), std::int64_t{0});
    std::fill(tested_.begin(), tested_.end(), 0);
    std::fill(changed_.begin(), changed_.end(), 0);
}

std::int64_t AdaptiveCells::samplesTested() const { return testedBefore_; }
std::int64_t AdaptiveCells::changesFound() const { return changedBefore_; }

double AdaptiveCells::lumaStep(std::int32_t row, std::int32_t j) const {
    // Along the row the cells lie too far apart for fine detail (they alias it); the rows above
    // and below are sampled two columns over, which shows the step of vertical detail. Of
    // those the nearer in luma, so that a horizontal edge does not count.
    const std::int32_t perRow = pattern_.cellsPerRow();
    const CellValues& luma = latest_.luma;
    const double y = luma[pattern_.cellAt(row, j)];
    double along = 0.0;
    if (j > 0) along = std::max(along, std::abs(y - luma[pattern_.cellAt(row, j - 1)]));
    if (j + 1 < perRow) along = std::max(along, std::abs(y - luma[pattern_.cellAt(row, j + 1)]));
    const double up = row > 0 ? std::abs(y - luma[pattern_.cellAt(row - 1, j)]) : 0.0;
    const double down = row + 1 < kPictureRows ? std::abs(y - luma[pattern_.cellAt(row + 1, j)]) : 0.0;
    return std::max(along, std::min(up, down));
}

void AdaptiveCells::testLine(const AdaptiveField& field, std::int32_t line, const CellParameters& parameters) {
    const auto l = static_cast<std::size_t>(line);
    errors_[l].fill(-1.0);
    nearSums_[l].fill(0.0);
    nearCounts_[l].fill(0);
    tested_[l] = 0;
    if (!field.present[l]) return;
    const std::int32_t row = pictureRow(field.parity, line + kFirstPictureLine);
    for (std::size_t k = 0; k < kLineSamples; ++k) {
        const AdaptiveSample& s = field.lines[l][k];
        if (s.cell < 0) continue;
        const CellState& c = cells_[index(row, s.cell)];
        // Only a cell with both phases can predict a sample: with one, its colour is unknown.
        if (!c.bothPhases) continue;
        const double predicted = c.fit.y + s.a * c.fit.u + s.b * c.fit.v;
        const double edge = kEdgeShare * lumaStep(row, s.cell);
        const double allowed = s.q2 / 12.0 + c.sums.q2 / c.sums.w / 12.0 + parameters.noise2 + edge * edge + c.scatter + c.wobble;
        const double e = s.value - predicted;
        squares_[l][k] = e * e;
        errors_[l][k] = e * e / allowed;
        ++tested_[l];
    }
    // Each index's errors of both sets at i - 1 .. i + 1, for the motion test's neighbourhoods;
    // each at most the one sample's limit, so that a lone outlier (which starts its own cell
    // again) does not start its neighbours' too.
    for (std::int32_t i = 0; i < kSamplesPerLine; ++i) {
        double sum = 0.0;
        std::int32_t count = 0;
        for (std::int32_t set = 0; set < 2; ++set)
            for (std::int32_t n = std::max(0, i - 1); n <= std::min(kSamplesPerLine - 1, i + 1); ++n) {
                const double e = errors_[l][static_cast<std::size_t>(set * kSamplesPerLine + n)];
                if (e < 0.0) continue;
                sum += std::min(e, kChangedOne);
                ++count;
            }
        nearSums_[l][static_cast<std::size_t>(i)] = sum;
        nearCounts_[l][static_cast<std::size_t>(i)] = count;
    }
}

void AdaptiveCells::combLine(const AdaptiveField& field, std::int32_t line) {
    if (line < 1 || line + 1 >= kFieldLines) return;
    const auto l = static_cast<std::size_t>(line);
    if (!field.present[l - 1] || !field.present[l + 1]) return;
    const std::int32_t row = pictureRow(field.parity, line + kFirstPictureLine);
    for (std::size_t k = 0; k < kLineSamples; ++k) {
        const AdaptiveSample& above = field.lines[l - 1][k];
        const AdaptiveSample& below = field.lines[l + 1][k];
        if (above.cell < 0) continue;
        const std::size_t at = pattern_.cellAt(row, above.cell);
        comb_.alpha[at] = static_cast<float>(above.a - below.a);
        comb_.beta[at] = static_cast<float>(above.b - below.b);
        comb_.delta[at] = static_cast<float>(above.value - below.value);
        comb_.field[at] = static_cast<double>(field.index);
    }
}

void AdaptiveCells::decideLine(const AdaptiveField& field, std::int32_t line) {
    const auto l = static_cast<std::size_t>(line);
    resets_[l].fill(0);
    changed_[l] = 0;
    if (!field.present[l]) return;
    for (std::int32_t k = 0; k < kLineSamples; ++k) {
        const double own = errors_[l][static_cast<std::size_t>(k)];
        if (own < 0.0) continue;
        bool reset = own > kChangedOne;
        if (!reset) {
            // The mean over lines L - 1 .. L + 1, both sets, samples i - 1 .. i + 1.
            const auto i = static_cast<std::size_t>(k % kSamplesPerLine);
            double sum = 0.0;
            std::int32_t count = 0;
            for (std::int32_t near = std::max(0, line - 1); near <= std::min(kFieldLines - 1, line + 1); ++near) {
                sum += nearSums_[static_cast<std::size_t>(near)][i];
                count += nearCounts_[static_cast<std::size_t>(near)][i];
            }
            reset = sum > kChangedMean * count;
        }
        resets_[l][static_cast<std::size_t>(k)] = reset ? 1 : 0;
        changed_[l] += reset ? 1 : 0;
    }
}

void AdaptiveCells::updateLine(const AdaptiveField& field, std::int32_t line) {
    const auto l = static_cast<std::size_t>(line);
    if (!field.present[l]) return;
    const std::int32_t row = pictureRow(field.parity, line + kFirstPictureLine);
    for (std::size_t k = 0; k < kLineSamples; ++k) {
        const AdaptiveSample& s = field.lines[l][k];
        if (s.cell < 0) continue;
        const std::size_t at = pattern_.cellAt(row, s.cell);
        const auto visited = static_cast<double>(field.index);
        if (columns_.lastVisit[at] == visited) continue;  // two samples of the field on one cell: the first
        CellState& c = cells_[index(row, s.cell)];
        if (resets_[l][k] != 0 || c.visits == 0) {
            if (c.visits != 0) c.changedAt = field.index;
            c.sums = CellSums{};
            c.visits = 0;
        } else {
            scale(c.sums, kForget);
            // Kept over resets, which the errors it measures may have caused.
            if (errors_[l][k] >= 0.0) c.wobble = kWobbleKeep * c.wobble + (1.0 - kWobbleKeep) * squares_[l][k];
        }
        addSample(c.sums, s);
        ++c.visits;
        columns_.newest[at] = static_cast<float>(s.value);
        columns_.newestA[at] = static_cast<float>(s.a);
        columns_.newestB[at] = static_cast<float>(s.b);
        columns_.lastVisit[at] = visited;
        columns_.suspect[at] = 0.0f;
        refreshColumns(c, at);
    }
}

void AdaptiveCells::refreshColumns(CellState& cell, std::size_t at) {
    const CellSums& c = cell.sums;
    const double perWeight = 1.0 / c.w;
    const double aMean = c.a * perWeight, bMean = c.b * perWeight, sMean = c.s * perWeight;
    columns_.visits[at] = static_cast<float>(cell.visits);  // exact: a small count
    columns_.weight[at] = static_cast<float>(c.w);
    columns_.m11[at] = static_cast<float>(c.aa - c.a * aMean);
    columns_.m12[at] = static_cast<float>(c.ab - c.a * bMean);
    columns_.m22[at] = static_cast<float>(c.bb - c.b * bMean);
    columns_.r1[at] = static_cast<float>(c.sa - c.a * sMean);
    columns_.r2[at] = static_cast<float>(c.sb - c.b * sMean);
    columns_.aMean[at] = static_cast<float>(aMean);
    columns_.bMean[at] = static_cast<float>(bMean);
    columns_.sMean[at] = static_cast<float>(sMean);
    cell.fit = fitCell(c, kPredictionTie, latest_.u[at], latest_.v[at]);
    cell.bothPhases = seenBothPhases(c);
    cell.scatter = std::max(0.0, residual(c, cell.fit)) * perWeight;
    columns_.lumaBefore[at] = static_cast<float>(cell.fit.y);
}

void AdaptiveCells::markSuspectsOfLine(const AdaptiveField& field, std::int32_t line) {
    if (!field.present[static_cast<std::size_t>(line)] || changed_[static_cast<std::size_t>(line)] == 0) return;
    const std::int32_t perRow = pattern_.cellsPerRow();
    const std::int32_t reach = pattern_.classes;  // one 32-column period either side
    const std::int32_t row = pictureRow(field.parity, line + kFirstPictureLine);
    const auto visited = static_cast<double>(field.index);
    // The changes of this field along the row, then each unvisited cell within reach of one.
    const auto changedNow = [&](std::int32_t j) {
        return columns_.lastVisit[pattern_.cellAt(row, j)] == visited && cells_[index(row, j)].changedAt == field.index;
    };
    std::int32_t lastChange = -(reach + 1);
    std::array<std::int32_t, kMaxCellsPerRow> nextChange;
    for (std::int32_t j = perRow - 1, next = perRow + reach + 1; j >= 0; --j) {
        if (changedNow(j)) next = j;
        nextChange[static_cast<std::size_t>(j)] = next;
    }
    for (std::int32_t j = 0; j < perRow; ++j) {
        const std::size_t at = pattern_.cellAt(row, j);
        if (columns_.lastVisit[at] == visited) {
            if (changedNow(j)) lastChange = j;
            continue;
        }
        if (j - lastChange <= reach || nextChange[static_cast<std::size_t>(j)] - j <= reach) columns_.suspect[at] = 1.0f;
    }
}

}  // namespace quorvix
