#pragma once
// The adaptive frame's two stages on lanes of neighbouring blocks: each lane one block of 32
// columns, every lane doing the same IEEE operations in the same order, so that every
// compilation (plain, AVX2, AVX-512, aarch64) makes the same picture. A row's cells are read
// class by class (AdaptivePattern::cellAt), so that a lane group's cells, and the cells a
// class or a block over, are one run of memory; the pads around each run hold no cell.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "decode/ColourLanes.h"
#include "render/AdaptiveFrame.h"
#include "render/AdaptiveLaneAccess.h"

namespace quorvix {
namespace {

// Whether every lane holds at least (allAtLeast) or at most (allAtMost) `at`, a NaN neither:
// to pass over work no lane needs. The x86 lanes test their compare's mask (the portable
// form, through memory, stalls them on every test).
template <class L, class Fails>
[[gnu::always_inline]] inline bool noLaneFails(const typename L::F64& v, Fails fails) {
    double lanes[L::count];
    std::memcpy(lanes, &v, sizeof lanes);
    for (const double lane : lanes)
        if (fails(lane)) return false;
    return true;
}
template <class L>
[[gnu::always_inline]] inline bool allAtLeast(const typename L::F64& v, double at) {
#if defined(QUORVIX_LANES_AVX512)
    if constexpr (kAvx512Lanes<L>) return _mm512_cmp_pd_mask(v, _mm512_set1_pd(at), _CMP_NGE_US) == 0;
#endif
#if defined(QUORVIX_LANES_AVX2)
    if constexpr (kAvx2Lanes<L>) return _mm256_movemask_pd(_mm256_cmp_pd(v, _mm256_set1_pd(at), _CMP_NGE_US)) == 0;
#endif
    return noLaneFails<L>(v, [at](double lane) { return !(lane >= at); });
}
template <class L>
[[gnu::always_inline]] inline bool allAtMost(const typename L::F64& v, double at) {
#if defined(QUORVIX_LANES_AVX512)
    if constexpr (kAvx512Lanes<L>) return _mm512_cmp_pd_mask(v, _mm512_set1_pd(at), _CMP_NLE_US) == 0;
#endif
#if defined(QUORVIX_LANES_AVX2)
    if constexpr (kAvx2Lanes<L>) return _mm256_movemask_pd(_mm256_cmp_pd(v, _mm256_set1_pd(at), _CMP_NLE_US)) == 0;
#endif
    return noLaneFails<L>(v, [at](double lane) { return !(lane <= at); });
}

// The 2 x 2 solve of pooled normal equations, U and V; `solved` where they are well posed.
template <class L>
struct SolvedLanes {
    typename L::F64 u, v;
    typename L::Mask solved;
};

template <class L>
[[gnu::always_inline]] inline SolvedLanes<L> solveLanes2(const typename L::F64& m11, const typename L::F64& m12,
                                                        const typename L::F64& m22, const typename L::F64& r1,
                                                        const typename L::F64& r2) {
    const typename L::F64 det = m11 * m22 - m12 * m12;
    const typename L::F64 scale = m11 + m22;
    const typename L::Mask solved = (scale > 0.0) & (det > 1e-6 * scale * scale);
    const typename L::F64 zero = splat<L>(0.0);
    const typename L::F64 perDet = 1.0 / det;
    return {select<L>(solved, (m22 * r1 - m12 * r2) * perDet, zero),
            select<L>(solved, (m11 * r2 - m12 * r1) * perDet, zero), solved};
}

// The cells of a row a cell's colour pools: kColourReach either side.
inline constexpr std::int32_t kPooledSteps = 2 * AdaptiveFrame::kColourReach + 1;
inline constexpr double kPerLumaSpread = 1.0 / AdaptiveFrame::kLumaSpread;

// 1 / d for each of a few positive finite values from one division: each is the product of the
// others over the product of all (short chains of products before and after it).
template <class L, std::size_t n>
[[gnu::always_inline]] inline std::array<typename L::F64, n> reciprocals(const std::array<typename L::F64, n>& d) {
    std::array<typename L::F64, n> before, after;
    before[0] = d[0];
    #pragma GCC unroll 8
    for (std::size_t k = 1; k < n; ++k) before[k] = before[k - 1] * d[k];
    after[n - 1] = d[n - 1];
    #pragma GCC unroll 8
    for (std::size_t k = n - 1; k > 0; --k) after[k - 1] = d[k - 1] * after[k];
    const typename L::F64 perAll = 1.0 / before[n - 1];
    std::array<typename L::F64, n> out;
    out[0] = after[1] * perAll;
    #pragma GCC unroll 8
    for (std::size_t k = 1; k + 1 < n; ++k) out[k] = before[k - 1] * after[k + 1] * perAll;
    out[n - 1] = before[n - 2] * perAll;
    return out;
}

template <class L>
void cellRowLanes(const AdaptiveFrame::CellRowData& d, std::int32_t row) {
    using F = typename L::F64;
    constexpr std::int32_t N = L::count;
    const AdaptivePattern& pattern = d.pattern;
    const CellColumns& c = d.columns;
    const CombEquations& comb = d.comb;
    const std::int32_t classes = pattern.classes;
    const std::int32_t top = std::max(0, row - 1);
    const std::int32_t bottom = std::min(kPictureRows - 1, row + 1);
    const F zero = splat<L>(0.0);
    const F newest = splat<L>(d.newest[static_cast<std::size_t>(row & 1)]);
    for (std::int32_t cls = 0; cls < classes; ++cls) {
        // The pooled cells `step` columns of cells over: the next class, or the first of the next block.
        // (As an offset from the row's class 0 of the same block.)
        std::array<std::int32_t, kPooledSteps> overOffset;
        for (std::int32_t k = 0; k < kPooledSteps; ++k) {
            const std::int32_t over = cls + k - AdaptiveFrame::kColourReach;
            const std::int32_t shift = over >= 0 ? over / classes : -((classes - 1 - over) / classes);
            overOffset[k] = (over - shift * classes) * kClassStride + shift;
        }
        for (std::int32_t block = 0; block < kSamplesPerLine; block += N) {
            const std::size_t at = pattern.cellAt(row, cls, block);
            const F y0 = loadAt<L>(&c.lumaBefore[at]);
            F s11 = zero, s12 = zero, s22 = zero, s1 = zero, s2 = zero;
            for (std::int32_t r = top; r <= bottom; ++r) {
                std::array<std::size_t, kPooledSteps> nearAt;
                std::array<F, kPooledSteps> denominator;
                #pragma GCC unroll 8
                for (std::int32_t k = 0; k < kPooledSteps; ++k) {
                    nearAt[k] = pattern.cellAt(r, 0, block) + overOffset[k];
                    // Like luma, like colour: a cell across a luma edge counts little (t^2 held
                    // at 10^4, a weight of 10^-8, so that the row's product stays finite).
                    const F t = (loadAt<L>(&c.lumaBefore[nearAt[k]]) - y0) * kPerLumaSpread;
                    const F t2 = min2<L>(t * t, splat<L>(1e4));
                    denominator[k] = 1.0 + t2 * t2;
                }
                // The weights 1 / denominator, all of the row's from one division (its
                // weights' divisions were most of this stage's time).
                const std::array<F, kPooledSteps> weights = reciprocals<L>(denominator);
                #pragma GCC unroll 8
                for (std::int32_t k = 0; k < kPooledSteps; ++k) {
                    const std::size_t near = nearAt[k];
                    const F w = weights[k];
                    s11 += w * loadAt<L>(&c.m11[near]);
                    s12 += w * loadAt<L>(&c.m12[near]);
                    s22 += w * loadAt<L>(&c.m22[near]);
                    s1 += w * loadAt<L>(&c.r1[near]);
                    s2 += w * loadAt<L>(&c.r2[near]);
                }
            }
            const SolvedLanes<L> still = solveLanes2<L>(s11, s12, s22, s1, s2);

            // The cell's own colour along its phase, the still colour across it, tied lightly.
            const F weight = loadAt<L>(&c.weight[at]);
            const typename L::Mask holds = weight > 0.0;
            const F perWeight = 1.0 / weight;
            const F a11 = loadAt<L>(&c.m11[at]) * perWeight + AdaptiveFrame::kLumaTie;
            const F a12 = loadAt<L>(&c.m12[at]) * perWeight;
            const F a22 = loadAt<L>(&c.m22[at]) * perWeight + AdaptiveFrame::kLumaTie;
            const F r1 = loadAt<L>(&c.r1[at]) * perWeight + AdaptiveFrame::kLumaTie * still.u;
            const F r2 = loadAt<L>(&c.r2[at]) * perWeight + AdaptiveFrame::kLumaTie * still.v;
            const F perDet = 1.0 / (a11 * a22 - a12 * a12);
            const F u = (a22 * r1 - a12 * r2) * perDet;
            const F v = (a11 * r2 - a12 * r1) * perDet;
            const F ys = select<L>(holds, loadAt<L>(&c.sMean[at]) - loadAt<L>(&c.aMean[at]) * u - loadAt<L>(&c.bMean[at]) * v, zero);
            const typename L::Mask isStill =
                holds & (loadAt<L>(&c.visits[at]) >= 2.0) & (loadAt<L>(&c.suspect[at]) == 0.0);
            storeAt<L>(&d.out.still[at], oneWhere<L>(isStill));
            storeAt<L>(&d.latest.luma[at], ys);
            storeAt<L>(&d.latest.u[at], still.u);
            storeAt<L>(&d.latest.v[at], still.v);

            // The moving colour (from the newest comb equations) and luma, and whether the cell's
            // newest sample is of the newest fields: only a pixel that moves reads them, and only
            // within kAroundReach rows and blocks of a cell not still. Elsewhere they are left as
            // they were (the frame streams through every cell: what it need not read or write
            // is time saved).
            const F around = loadAt<L>(&d.motionAround[row * AdaptiveFrame::kAroundStride + block]);
            if (allAtMost<L>(around, 0.0)) continue;
            F q11 = zero, q12 = zero, q22 = zero, q1 = zero, q2 = zero;
            for (std::int32_t r = top; r <= bottom; ++r) {
                for (std::int32_t k = 0; k < kPooledSteps; ++k) {
                    const std::size_t near = pattern.cellAt(r, 0, block) + overOffset[k];
                    const typename L::Mask recent = loadAt<L>(&comb.field[near]) >= d.combOldest;
                    const F alpha = select<L>(recent, loadAt<L>(&comb.alpha[near]), zero);
                    const F beta = select<L>(recent, loadAt<L>(&comb.beta[near]), zero);
                    const F delta = loadAt<L>(&comb.delta[near]);
                    q11 += alpha * alpha;
                    q12 += alpha * beta;
                    q22 += beta * beta;
                    q1 += alpha * delta;
                    q2 += beta * delta;
                }
            }
            const SolvedLanes<L> moving = solveLanes2<L>(q11, q12, q22, q1, q2);
            const typename L::Mask taken = moving.solved & (around > 0.5);
            const F um = select<L>(taken, moving.u, still.u);
            const F vm = select<L>(taken, moving.v, still.v);
            const F ym = loadAt<L>(&c.newest[at]) - (loadAt<L>(&c.newestA[at]) * um + loadAt<L>(&c.newestB[at]) * vm);
            const typename L::Mask isFresh = loadAt<L>(&c.lastVisit[at]) == newest;
            storeAt<L>(&d.out.um[at], um);
            storeAt<L>(&d.out.vm[at], vm);
            storeAt<L>(&d.out.ym[at], ym);
            storeAt<L>(&d.out.fresh[at], oneWhere<L>(isFresh));
        }
    }
}

// The row's cells that do not hold a still luma within 16 columns of each cell (the pixels'
// motion reads them), once the row's flags are stored.
template <class L>
void motionRowLanes(const AdaptiveFrame::CellRowData& d, std::int32_t row) {
    using F = typename L::F64;
    constexpr std::int32_t N = L::count;
    const AdaptivePattern& pattern = d.pattern;
    const std::int32_t classes = pattern.classes;
    for (std::int32_t cls = 0; cls < classes; ++cls) {
        const std::span<const CellTap> near = d.motionCells[static_cast<std::size_t>((row & 1) * classes + cls)];
        for (std::int32_t block = 0; block < kSamplesPerLine; block += N) {
            // (None not still within kAroundReach blocks: none within 16 columns.)
            F moving = splat<L>(0.0);
            if (!allAtMost<L>(loadAt<L>(&d.motionAround[row * AdaptiveFrame::kAroundStride + block]), 0.0))
                for (const CellTap& tap : near) {
                    const std::size_t at = pattern.cellAt(row, 0, block) + tap.offset;
                    moving += loadAt<L>(&d.exists[at]) * (1.0 - loadAt<L>(&d.out.still[at]));
                }
            storeAt<L>(&d.out.movingNear[pattern.cellAt(row, cls, block)], moving);
        }
    }
}

// A kernel's sum over its taps from `block` on, and 1 where every tap's cell has the flag;
// a tap past the picture's rows makes every lane 0.
template <class L>
struct KernelLanes {
    typename L::F64 sum;
    typename L::F64 whole;
};

// A kernel's weighted sum of `values` at its taps from `base`, in two chains (even and odd
// taps) that the processor overlaps.
template <class L>
[[gnu::always_inline]] inline typename L::F64 tapSum(std::span<const CellTap> taps, const float* values, std::size_t base) {
    typename L::F64 even = splat<L>(0.0), odd = splat<L>(0.0);
    std::size_t t = 0;
    for (; t + 1 < taps.size(); t += 2) {
        even += taps[t].weight * loadAt<L>(values + (base + taps[t].offset));
        odd += taps[t + 1].weight * loadAt<L>(values + (base + taps[t + 1].offset));
    }
    if (t < taps.size()) even += taps[t].weight * loadAt<L>(values + (base + taps[t].offset));
    return even + odd;
}

template <class L>
[[gnu::always_inline]] inline KernelLanes<L> kernelLanes(const AdaptivePattern& pattern, std::span<const CellTap> taps,
                                                         const float* values, const float* flags, std::int32_t y,
                                                         std::int32_t block) {
    for (const CellTap& tap : taps)
        if (y + tap.row < 0 || y + tap.row >= kPictureRows) return {splat<L>(0.0), splat<L>(0.0)};
    const std::size_t base = pattern.cellAt(y, 0, block);
    typename L::F64 whole = splat<L>(1.0);
    for (const CellTap& tap : taps) whole *= loadAt<L>(flags + (base + tap.offset));
    return {tapSum<L>(taps, values, base), whole};
}

// The colour of `values` between the two cells about the pixel in each of its three rows, the
// rows above and below at half the weight (`weights`, 0 for a row past the picture's).
template <class L>
[[gnu::always_inline]] inline typename L::F64 colourSum(const AdaptivePattern& pattern, const AdaptiveFrame::PixelPlan& plan,
                                                        const float* values, const std::array<double, 3>& weights,
                                                        std::int32_t y, std::int32_t block) {
    typename L::F64 sum = splat<L>(0.0);
    for (std::int32_t dr = -1; dr <= 1; ++dr) {
        const std::int32_t r = y + dr;
        if (r < 0 || r >= kPictureRows) continue;
        const AdaptiveFrame::ColourBracket& b = plan.colour[static_cast<std::size_t>(dr + 1)];
        const std::size_t ia = pattern.cellAt(r, 0, block) + b.leftOffset;
        const std::size_t ib = pattern.cellAt(r, 0, block) + b.rightOffset;
        sum += weights[static_cast<std::size_t>(dr + 1)] * ((1.0 - b.f) * loadAt<L>(values + ia) + b.f * loadAt<L>(values + ib));
    }
    return sum;
}

template <class L>
void pixelRowLanes(const AdaptiveFrame::PixelRowData& d, std::span<std::uint32_t> out, std::int32_t y) {
    using F = typename L::F64;
    constexpr std::int32_t N = L::count;
    const AdaptivePattern& pattern = d.pattern;
    const AdaptiveFrame::CellOutputs& c = d.cells;
    const std::int32_t perBlock = 32 / pattern.columnsPerPixel;
    const auto width = static_cast<std::int32_t>(out.size());
    const F zero = splat<L>(0.0);
    const F one = splat<L>(1.0);
    // The colour rows' weights (none past the picture's rows) and the reciprocal of their sum.
    const std::array<double, 3> colourWeight{y > 0 ? 0.5 : 0.0, 1.0, y + 1 < kPictureRows ? 0.5 : 0.0};
    const double perColourWeight = 1.0 / (colourWeight[0] + colourWeight[1] + colourWeight[2]);
    // Blocks with a cell not still near them (AdaptiveFrame::motionAround), whose pixels look further.
    const float* around = d.motionAround + static_cast<std::ptrdiff_t>(y) * AdaptiveFrame::kAroundStride;
    const bool stillReachesRows = y >= AdaptiveFrame::kStillRowReach && y + AdaptiveFrame::kStillRowReach < kPictureRows;
    for (std::int32_t k = 0; k < perBlock; ++k) {
        const AdaptiveFrame::PixelPlan& plan = d.plans[static_cast<std::size_t>((y & 1) * perBlock + k)];
        for (std::int32_t block = 0; block < kSamplesPerLine; block += N) {
            const std::size_t base = pattern.cellAt(y, 0, block);  // the taps' offsets are from here
            const F us = colourSum<L>(pattern, plan, d.latest.u.data(), colourWeight, y, block) * perColourWeight;
            const F vs = colourSum<L>(pattern, plan, d.latest.v.data(), colourWeight, y, block) * perColourWeight;
            // The still luma, and how much the moving luma and colour count (0: not needed).
            F ys, m = zero, ym = zero, um = zero, vm = zero;
            if (stillReachesRows && allAtMost<L>(loadAt<L>(around + block), 0.0)) {
                // No cell other than still near any lane's pixel (most of a picture): the
                // fitted still kernel's cells are all still and nothing moves.
                ys = tapSum<L>(plan.still, d.latest.luma.data(), base);
            } else {
                // Still luma: the fitted kernel where all its cells are still, else between the
                // row's two cells about the pixel where both are.
                const KernelLanes<L> kernel = kernelLanes<L>(pattern, plan.still, d.latest.luma.data(), c.still.data(), y, block);
                const AdaptiveFrame::ColourBracket& own = plan.colour[1];
                const std::size_t left = base + own.leftOffset;
                const std::size_t right = base + own.rightOffset;
                const F between = (1.0 - own.f) * loadAt<L>(&d.latest.luma[left]) + own.f * loadAt<L>(&d.latest.luma[right]);
                const F bothStill = loadAt<L>(&c.still[left]) * loadAt<L>(&c.still[right]);
                const typename L::Mask kernelStill = kernel.whole > 0.5;
                ys = select<L>(kernelStill, kernel.sum, between);
                const typename L::Mask still = kernelStill | (bothStill > 0.5);

                // How much moves about the pixel: the share of the cells about it in its three
                // rows that are not still, doubled.
                F moving = zero, counted = zero;
                for (std::int32_t dr = -1; dr <= 1; ++dr) {
                    const std::int32_t r = y + dr;
                    if (r < 0 || r >= kPictureRows) continue;
                    const AdaptiveFrame::ColourBracket& b = plan.colour[static_cast<std::size_t>(dr + 1)];
                    const std::size_t at = pattern.cellAt(r, 0, block) + b.leftOffset;
                    moving += loadAt<L>(&c.movingNear[at]);
                    counted += loadAt<L>(&c.cellsNear[at]);
                }
                // (A pixel at the picture's edge may find only pads there: no motion.)
                m = moving * AdaptiveFrame::kMotionGain / select<L>(counted > 0.5, counted, one);
                m = select<L>(m > 1.0, one, m);
                // No still luma: the moving one.
                m = select<L>(still, m, one);

                // Where nothing moves about any lane's pixel the moving luma and colour are not
                // needed: the blend takes none of them.
                if (!allAtMost<L>(m, 0.0)) {
                    // Moving luma: the fitted kernel of the frame's newest fields where all its
                    // cells are fresh, else the nearest fresh cell.
                    F fresh = zero;  // 1 once a lane has its moving luma
                    if (d.config >= 0) {
                        const KernelLanes<L> newest = kernelLanes<L>(
                            pattern, plan.moving[static_cast<std::size_t>(d.config)], c.ym.data(), c.fresh.data(), y, block);
                        fresh = newest.whole;
                        ym = newest.sum;
                    }
                    for (const CellTap& tap : plan.freshOrder) {
                        if (allAtLeast<L>(fresh, 0.5)) break;
                        const std::int32_t r = y + tap.row;
                        if (r < 0 || r >= kPictureRows) continue;
                        const std::size_t at = base + tap.offset;
                        const typename L::Mask take = (loadAt<L>(&c.fresh[at]) > 0.5) & (fresh < 0.5);
                        ym = select<L>(take, loadAt<L>(&c.ym[at]), ym);
                        fresh = select<L>(take, one, fresh);
                    }
                    um = colourSum<L>(pattern, plan, c.um.data(), colourWeight, y, block) * perColourWeight;
                    vm = colourSum<L>(pattern, plan, c.vm.data(), colourWeight, y, block) * perColourWeight;
                    // No moving luma: the still one.
                    m = select<L>((fresh > 0.5) | (oneWhere<L>(still) < 0.5), m, zero);
                }
            }
            const F Y = (1.0 - m) * ys + m * ym;
            const F U = (1.0 - m) * us + m * um;
            const F V = (1.0 - m) * vs + m * vm;
            std::int32_t pixels[N];
            storeInts<L>(pixels, pixelOf<L>(d.colour, Y, redTermOf<L>(d.colour, V), blueTermOf<L>(d.colour, U)));
            for (std::int32_t i = 0; i < N; ++i) {
                const std::int32_t x = (block + i) * perBlock + k;
                if (block + i < kSamplesPerLine && x < width) out[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(pixels[i]);
            }
        }
    }
}

}  // namespace
}  // namespace quorvix
