#pragma once
// The adaptive cells' stages of one line on lanes of neighbouring blocks: a set's samples fall
// to one class of the row, a block each, so a lane group reads and writes one run of each
// per-cell array, and its samples one run of the line's. Every lane does the same IEEE
// operations in the same order, so that every compilation (plain, AVX2, AVX-512, aarch64)
// leaves the same cells. Lanes outside the row's 59 blocks or its samples touch nothing.
#include <algorithm>
#include <cstdint>

#include "render/AdaptiveCells.h"
#include "render/AdaptiveLaneAccess.h"

namespace quorvix {
namespace {

// The motion test: the mean normalised error of a sample's neighbourhood above which, or its
// own above which, its cell has changed.
constexpr double kChangedMean = 8.0;
constexpr double kChangedOne = 60.0;
// A cell's samples are forgotten by this much at every visit that finds it unchanged.
constexpr double kForget = 0.75;
// A cell's colour is tied this lightly to the latest frame's when it fits its samples (they
// settle its colour along their phase; across it, where they say nothing, this).
constexpr double kFitTie = 0.1;
// The line-start jitter of a timebase error moves a sample by up to about a unit: at a luma
// edge, whose band-limited slope reaches 0.42 of its step per unit, up to this share of the
// step to the neighbouring cell as a standard deviation.
constexpr double kEdgeShare = 0.2;
// The moving mean of a cell's squared errors keeps this much of its past at each visit.
constexpr double kWobbleKeep = 0.8;

// A lane group of a set's run: blocks block .. block + N - 1 of the row, which take the set's
// samples i = block - firstBlock ..; `valid` where both are inside (a cell and a sample).
template <class L>
struct RunGroup {
    std::size_t cell;    // the first lane's entry in the per-cell arrays
    std::size_t sample;  // and in the line's sample arrays
    typename L::Mask valid;
};

template <class L>
[[gnu::always_inline]] inline RunGroup<L> runGroup(const AdaptivePattern& pattern, std::int32_t row, const CellRun& run, std::int32_t block) {
    const typename L::F64 blocks = indexFrom<L>(block);
    const typename L::F64 samples = blocks - static_cast<double>(run.firstBlock);
    const typename L::Mask valid = (blocks < static_cast<double>(kSamplesPerLine)) & (samples >= 0.0) &
                                   (samples < static_cast<double>(kSamplesPerLine));
    return {pattern.cellAt(row, run.cls, block), static_cast<std::size_t>(kSetPad + block - run.firstBlock), valid};
}

// Whether a group of a run may hold a sample: the run's samples cover blocks firstBlock .. + 58.
template <class L>
[[gnu::always_inline]] inline bool groupReachesRun(const CellRun& run, std::int32_t block) {
    return block + L::count > run.firstBlock && block < run.firstBlock + kSamplesPerLine;
}

// The luma step from a group's cells to those `step` cells along the row (-1 or 1), 0 past the
// row's ends: the cell before class 0 of a block is the last class of the block before.
template <class L>
[[gnu::always_inline]] inline typename L::F64 stepAlongRow(const AdaptivePattern& pattern, const CellValues& luma, const typename L::F64& y,
                                                                std::int32_t row, std::int32_t cls, std::int32_t block,
                                                                std::int32_t step) {
    const std::int32_t over = cls + step;
    const std::int32_t shift = over < 0 ? -1 : over >= pattern.classes ? 1 : 0;
    const typename L::F64 blocks = indexFrom<L>(block + shift);
    const typename L::Mask inside = (blocks >= 0.0) & (blocks < static_cast<double>(kSamplesPerLine));
    const typename L::F64 near = loadAt<L>(&luma[pattern.cellAt(row, over - shift * pattern.classes, block + shift)]);
    return select<L>(inside, absolute<L>(y - near), splat<L>(0.0));
}

template <class L>
void testLineLanes(const AdaptiveCells::LineData& d) {
    using F = typename L::F64;
    constexpr std::int32_t N = L::count;
    const AdaptiveLine& line = d.field.lines[static_cast<std::size_t>(d.line)];
    LineErrors& e = d.errors[static_cast<std::size_t>(d.line)];
    for (auto& set : e.error) set.fill(-1.0);
    for (auto& set : e.square) set.fill(0.0);
    e.nearSum.fill(0.0);
    e.nearCount.fill(0.0);
    e.tested = 0.0;
    if (!line.present) return;
    const AdaptivePattern& pattern = d.pattern;
    const CellHistory& h = d.history;
    const CellValues& luma = d.latest.luma;
    const std::int32_t row = pictureRow(d.field.parity, d.line + kFirstPictureLine);
    const F zero = splat<L>(0.0);
    F tested = zero;
    for (std::size_t s = 0; s < 2; ++s) {
        const CellRun run = line.cells[s];
        for (std::int32_t block = 0; block < kSamplesPerLine; block += N) {
            if (!groupReachesRun<L>(run, block)) continue;
            const RunGroup<L> g = runGroup<L>(pattern, row, run, block);
            // Only a cell with both phases can predict a sample: with one, its colour is unknown.
            const typename L::Mask tests = g.valid & (loadAt<L>(&h.bothPhases[g.cell]) > 0.5);
            const F a = loadAt<L>(&line.a[s][g.sample]);
            const F b = loadAt<L>(&line.b[s][g.sample]);
            const F predicted =
                loadAt<L>(&h.fitY[g.cell]) + a * loadAt<L>(&h.fitU[g.cell]) + b * loadAt<L>(&h.fitV[g.cell]);
            // The step of the luma to the neighbouring cells of the latest frame: along the row
            // the cells lie too far apart for fine detail (they alias it); the rows above and
            // below are sampled two columns over, which shows the step of vertical detail. Of
            // those the nearer in luma, so that a horizontal edge does not count.
            const F y = loadAt<L>(&luma[g.cell]);
            const F along = max2<L>(stepAlongRow<L>(pattern, luma, y, row, run.cls, block, -1),
                                    stepAlongRow<L>(pattern, luma, y, row, run.cls, block, 1));
            const F up = row > 0 ? absolute<L>(y - loadAt<L>(&luma[pattern.cellAt(row - 1, run.cls, block)])) : zero;
            const F down =
                row + 1 < kPictureRows ? absolute<L>(y - loadAt<L>(&luma[pattern.cellAt(row + 1, run.cls, block)])) : zero;
            const F edge = kEdgeShare * max2<L>(along, min2<L>(up, down));
            const F allowed = line.q2 / 12.0 + loadAt<L>(&h.q2[g.cell]) / (loadAt<L>(&h.w[g.cell]) * 12.0) + d.noise2 +
                              edge * edge + loadAt<L>(&h.scatter[g.cell]) + loadAt<L>(&h.wobble[g.cell]);
            const F error = loadAt<L>(&line.value[s][g.sample]) - predicted;
            const F square = error * error;
            storeWhere<L>(&e.error[s][g.sample], tests, square / allowed);
            storeWhere<L>(&e.square[s][g.sample], tests, square);
            tested += oneWhere<L>(tests);
        }
    }
    e.tested = laneSum<L>(tested);
    // Each index's errors of both sets at i - 1 .. i + 1, for the motion test's neighbourhoods;
    // each at most the one sample's limit, so that a lone outlier (which starts its own cell
    // again) does not start its neighbours' too.
    for (std::int32_t i = 0; i < kSamplesPerLine; i += N) {
        F sum = zero, count = zero;
        for (std::size_t s = 0; s < 2; ++s)
            for (std::int32_t n = -1; n <= 1; ++n) {
                const F v = loadAt<L>(&e.error[s][static_cast<std::size_t>(kSetPad + i + n)]);
                const typename L::Mask tested = v >= 0.0;
                sum += select<L>(tested, min2<L>(v, splat<L>(kChangedOne)), zero);
                count += oneWhere<L>(tested);
            }
        storeAt<L>(&e.nearSum[static_cast<std::size_t>(kSetPad + i)], sum);
        storeAt<L>(&e.nearCount[static_cast<std::size_t>(kSetPad + i)], count);
    }
}

// Line L's comb equations from lines L - 1 and L + 1, at the cells of line L - 1's samples.
template <class L>
void combLineLanes(const AdaptiveCells::LineData& d, std::int32_t row) {
    constexpr std::int32_t N = L::count;
    if (d.line < 1 || d.line + 1 >= kFieldLines) return;
    const AdaptiveLine& above = d.field.lines[static_cast<std::size_t>(d.line - 1)];
    const AdaptiveLine& below = d.field.lines[static_cast<std::size_t>(d.line + 1)];
    if (!above.present || !below.present) return;
    const auto field = splat<L>(static_cast<double>(d.field.index));
    for (std::size_t s = 0; s < 2; ++s) {
        const CellRun run = above.cells[s];
        for (std::int32_t block = 0; block < kSamplesPerLine; block += N) {
            if (!groupReachesRun<L>(run, block)) continue;
            const RunGroup<L> g = runGroup<L>(d.pattern, row, run, block);
            storeWhere<L>(&d.comb.alpha[g.cell], g.valid, loadAt<L>(&above.a[s][g.sample]) - loadAt<L>(&below.a[s][g.sample]));
            storeWhere<L>(&d.comb.beta[g.cell], g.valid, loadAt<L>(&above.b[s][g.sample]) - loadAt<L>(&below.b[s][g.sample]));
            storeWhere<L>(&d.comb.delta[g.cell], g.valid,
                          loadAt<L>(&above.value[s][g.sample]) - loadAt<L>(&below.value[s][g.sample]));
            storeWhere<L>(&d.comb.field[g.cell], g.valid, field);
        }
    }
}

template <class L>
void updateLineLanes(const AdaptiveCells::LineData& d) {
    using F = typename L::F64;
    constexpr std::int32_t N = L::count;
    const AdaptiveLine& line = d.field.lines[static_cast<std::size_t>(d.line)];
    LineErrors& e = d.errors[static_cast<std::size_t>(d.line)];
    for (auto& set : e.reset) set.fill(0.0);
    e.changed = 0.0;
    const std::int32_t row = pictureRow(d.field.parity, d.line + kFirstPictureLine);
    combLineLanes<L>(d, row);
    if (!line.present) return;
    const AdaptivePattern& pattern = d.pattern;
    CellHistory& h = d.history;
    CellColumns& c = d.columns;
    const F zero = splat<L>(0.0);
    const F one = splat<L>(1.0);
    const F field = splat<L>(static_cast<double>(d.field.index));
    const std::int32_t top = std::max(0, d.line - 1);
    const std::int32_t bottom = std::min(kFieldLines - 1, d.line + 1);

    // The motion test: over lines L - 1 .. L + 1, both sets, samples i - 1 .. i + 1.
    F changed = zero;
    for (std::size_t s = 0; s < 2; ++s) {
        const CellRun run = line.cells[s];
        for (std::int32_t block = 0; block < kSamplesPerLine; block += N) {
            if (!groupReachesRun<L>(run, block)) continue;
            const RunGroup<L> g = runGroup<L>(pattern, row, run, block);
            const F own = loadAt<L>(&e.error[s][g.sample]);
            F sum = zero, count = zero;
            for (std::int32_t near = top; near <= bottom; ++near) {
                sum += loadAt<L>(&d.errors[static_cast<std::size_t>(near)].nearSum[g.sample]);
                count += loadAt<L>(&d.errors[static_cast<std::size_t>(near)].nearCount[g.sample]);
            }
            const typename L::Mask reset =
                g.valid & (own >= 0.0) & ((own > kChangedOne) | (sum > kChangedMean * count));
            storeWhere<L>(&e.reset[s][g.sample], reset, one);
            changed += oneWhere<L>(reset);
        }
    }
    e.changed = laneSum<L>(changed);

    // The updates, set 0 first: where both sets fall to one cell, the first sample takes it.
    for (std::size_t s = 0; s < 2; ++s) {
        const CellRun run = line.cells[s];
        for (std::int32_t block = 0; block < kSamplesPerLine; block += N) {
            if (!groupReachesRun<L>(run, block)) continue;
            const RunGroup<L> g = runGroup<L>(pattern, row, run, block);
            const std::size_t at = g.cell;
            const typename L::Mask takes = g.valid & (loadAt<L>(&c.lastVisit[at]) != field);
            // Most groups lie inside the run, their every cell taken: their stores need not
            // read what they replace.
            const bool whole = allSet<L>(takes);
            const auto put = [&](auto* to, const F& v) {
                if (whole)
                    storeAt<L>(to, v);
                else
                    storeWhere<L>(to, takes, v);
            };
            const F visits = loadAt<L>(&c.visits[at]);
            const typename L::Mask first = visits == 0.0;
            const typename L::Mask reset = loadAt<L>(&e.reset[s][g.sample]) > 0.5;
            const typename L::Mask restart = reset | first;
            storeWhere<L>(&h.changedAt[at], takes & reset & (visits != 0.0), field);
            // Kept over resets, which the errors it measures may have caused.
            const F error = loadAt<L>(&e.error[s][g.sample]);
            const F wobble = loadAt<L>(&h.wobble[at]);
            storeWhere<L>(&h.wobble[at], takes & ~restart & (error >= 0.0),
                          kWobbleKeep * wobble + (1.0 - kWobbleKeep) * loadAt<L>(&e.square[s][g.sample]));

            const F keep = select<L>(restart, zero, splat<L>(kForget));
            const F value = loadAt<L>(&line.value[s][g.sample]);
            const F a = loadAt<L>(&line.a[s][g.sample]);
            const F b = loadAt<L>(&line.b[s][g.sample]);
            const F w = keep * loadAt<L>(&h.w[at]) + 1.0;
            const F sa = keep * loadAt<L>(&h.a[at]) + a;
            const F sb = keep * loadAt<L>(&h.b[at]) + b;
            const F saa = keep * loadAt<L>(&h.aa[at]) + a * a;
            const F sab = keep * loadAt<L>(&h.ab[at]) + a * b;
            const F sbb = keep * loadAt<L>(&h.bb[at]) + b * b;
            const F ss = keep * loadAt<L>(&h.s[at]) + value;
            const F ssa = keep * loadAt<L>(&h.sa[at]) + value * a;
            const F ssb = keep * loadAt<L>(&h.sb[at]) + value * b;
            const F sss = keep * loadAt<L>(&h.ss[at]) + value * value;
            const F sq2 = keep * loadAt<L>(&h.q2[at]) + line.q2;
            put(&h.w[at], w);
            put(&h.a[at], sa);
            put(&h.b[at], sb);
            put(&h.aa[at], saa);
            put(&h.ab[at], sab);
            put(&h.bb[at], sbb);
            put(&h.s[at], ss);
            put(&h.sa[at], ssa);
            put(&h.sb[at], ssb);
            put(&h.ss[at], sss);
            put(&h.q2[at], sq2);
            put(&c.visits[at], select<L>(restart, one, visits + 1.0));
            put(&c.newest[at], value);
            put(&c.newestA[at], a);
            put(&c.newestB[at], b);
            put(&c.lastVisit[at], field);
            put(&c.suspect[at], zero);

            // What the frame reads of it, and the fit its next sample is tested against.
            const F perWeight = 1.0 / w;
            const F aMean = sa * perWeight, bMean = sb * perWeight, sMean = ss * perWeight;
            const F m11 = saa - sa * aMean, m12 = sab - sa * bMean, m22 = sbb - sb * bMean;
            const F r1 = ssa - sa * sMean, r2 = ssb - sb * sMean;
            const F u0 = loadAt<L>(&d.latest.u[at]);
            const F v0 = loadAt<L>(&d.latest.v[at]);
            const F lambda = kFitTie * w;
            const F a11 = m11 + lambda, a22 = m22 + lambda;
            const F q1 = r1 + lambda * u0, q2 = r2 + lambda * v0;
            const F det = a11 * a22 - m12 * m12;
            const typename L::Mask solved = det > 1e-12 * w * w;
            const F perDet = 1.0 / det;
            const F u = select<L>(solved, (a22 * q1 - m12 * q2) * perDet, u0);
            const F v = select<L>(solved, (a11 * q2 - m12 * q1) * perDet, v0);
            const F y = sMean - aMean * u - bMean * v;
            const F trace = saa + sbb - (sa * sa + sb * sb) * perWeight;
            const F fitted = y * y * w + 2.0 * y * u * sa + 2.0 * y * v * sb + u * u * saa + 2.0 * u * v * sab + v * v * sbb;
            const F residual = sss - 2.0 * (y * ss + u * ssa + v * ssb) + fitted;
            put(&c.weight[at], w);
            put(&c.aMean[at], aMean);
            put(&c.bMean[at], bMean);
            put(&c.sMean[at], sMean);
            put(&c.m11[at], m11);
            put(&c.m12[at], m12);
            put(&c.m22[at], m22);
            put(&c.r1[at], r1);
            put(&c.r2[at], r2);
            put(&c.lumaBefore[at], y);
            put(&h.fitY[at], y);
            put(&h.fitU[at], u);
            put(&h.fitV[at], v);
            put(&h.bothPhases[at], oneWhere<L>(trace > 0.3 * w));
            put(&h.scatter[at], max2<L>(residual, zero) * perWeight);
        }
    }
}

}  // namespace
}  // namespace quorvix
