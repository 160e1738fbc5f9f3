#include "sim/CompositeSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/IntegerArithmetic.h"

namespace quorvix {

namespace {

// Blank columns on each side of a stored row: a chroma window, and on the right one more
// sample step for the partner of a set's last sample (samples are filtered in pairs).
constexpr int kPad = 72;
constexpr int kStride = kSceneWidth + 2 * kPad;
static_assert(kChromaReach + 1 <= kPad);
static_assert((kSceneWidth - 1 + kChromaReach) + 32 + kChromaReach + 1 < kSceneWidth + kPad);

// Filtered positions -32 .. 1919 (61 steps of 32) cover every window that reaches the picture.
constexpr int kFilteredOrigin = 32;
constexpr int kFilteredBlocks = 61;
constexpr int kFilteredPositions = 32 * kFilteredBlocks;
constexpr int kFirstFiltered = -kChromaReach - 1;                 // the first window reaching column 0
constexpr int kLastFiltered = kSceneWidth - 1 + kChromaReach;     // the last reaching column 1887

// Gaussian width for a -3 dB point at fc: s = 36 sqrt(ln 2) / (2 pi fc), position units.
double gaussianWidth(double fcMHz) { return 36.0 * std::sqrt(std::numbers::ln2) / (2.0 * std::numbers::pi * fcMHz); }

std::array<double, 3> yuvOf(const std::uint8_t* rgb) {
    const double r = rgb[0] / 255.0;
    const double g = rgb[1] / 255.0;
    const double b = rgb[2] / 255.0;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    return {kWhiteAboveBlank * y, kWhiteAboveBlank * 0.493 * (b - y), kWhiteAboveBlank * 0.877 * (r - y)};
}

// A field shows every other row, top to bottom: the rows are stored by field, even ones
// first, so that a field's lines read the scene in one forward sweep.
std::size_t storedRow(int row) { return static_cast<std::size_t>((row & 1) * (kSceneHeight / 2) + row / 2); }

std::size_t filteredIndex(int row, std::int64_t position) {
    const std::int64_t q = position + kFilteredOrigin;
    return 3 * static_cast<std::size_t>((row * 32 + q % 32) * kFilteredBlocks + q / 32);
}

// Rows of the ball: those with |y + 0.5 - 360| <= 60.
constexpr int kBallFirstRow = 300;
constexpr int kBallLastRow = 419;

// exp(-(f - j)^2 / 2s^2) = exp(-f^2 / 2s^2) exp(-j^2 / 2s^2) exp(f / s^2)^j: the first
// factor cancels in the normalisation, the second is fixed, so two exponentials a line
// serve all taps.
struct Gaussian {
    int reach;
    double s2;
    std::vector<double> atWhole;  // exp(-j^2 / 2s^2), j = -reach .. reach + 1

    Gaussian(int r, double s) : reach(r), s2(s * s) {
        for (int j = -r; j <= r + 1; ++j) atWhole.push_back(std::exp(-j * j / (2.0 * s2)));
    }
    template <std::size_t N>
    void fill(std::array<float, N>& out, double f) const {
        std::array<double, N> w{};
        const double g = std::exp(f / s2);
        double power = std::exp(-f * reach / s2);  // g^-reach
        double sum = 0.0;
        for (std::size_t i = 0; i < N; ++i) {
            w[i] = atWhole[i] * power;
            power *= g;
            sum += w[i];
        }
        for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<float>(w[i] / sum);
    }
};

// Four and eight floats side by side: the compiler maps them onto whatever vector unit it
// targets, element by element the same float operations.
using Floats4 = float __attribute__((vector_size(16)));
using Floats8 = float __attribute__((vector_size(32)));
using Floats4At = float __attribute__((vector_size(16), aligned(alignof(float)), may_alias));
using Floats8At = float __attribute__((vector_size(32), aligned(alignof(float)), may_alias));

// sum += (four floats at p, four at q) x weight, the first four in the low half.
[[gnu::always_inline]] inline void addProduct(Floats8& sum, const float* p, const float* q, const Floats8& weight) {
    const Floats4 low = *reinterpret_cast<const Floats4At*>(p);
    const Floats4 high = *reinterpret_cast<const Floats4At*>(q);
    sum += __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7) * weight;
}

constexpr int kLumaQuads = kLumaTaps / 4;
constexpr int kChromaQuads = kChromaTaps / 2;

// The weights of one fraction in the lanes the windows sum in, for both halves.
struct LaneWeights {
    Floats8 luma[kLumaQuads];
    Floats8 chroma[kChromaQuads];
};

// Y, U, V of `Pairs` pairs of samples from s, at m0 + f + spacing s, ... (see filterSamples).
template <int Pairs>
[[gnu::always_inline]] inline void filterPairs(const float* y, const float* uv, std::int64_t m0, std::int64_t spacing,
                                               int s, const LaneWeights& w, float* outY, float* outU, float* outV) {
    const float* ya[Pairs];
    const float* ca[Pairs];
#pragma GCC unroll 4
    for (int p = 0; p < Pairs; ++p) {
        const std::int64_t m = m0 + spacing * (s + 2 * p);
        ya[p] = y + (m - kLumaReach);
        ca[p] = uv + 2 * (m - kChromaReach);
    }
    Floats8 luma[Pairs] = {};
    for (int k = 0; k < kLumaQuads; ++k)
#pragma GCC unroll 4
        for (int p = 0; p < Pairs; ++p) addProduct(luma[p], ya[p] + 4 * k, ya[p] + spacing + 4 * k, w.luma[k]);
    Floats8 chroma[Pairs] = {};
    for (int k = 0; k < kChromaQuads; ++k)
#pragma GCC unroll 4
        for (int p = 0; p < Pairs; ++p)
            addProduct(chroma[p], ca[p] + 4 * k, ca[p] + 2 * spacing + 4 * k, w.chroma[k]);
    if constexpr (Pairs == 4) {
        // The same sums as below, four pairs at a time: adjacent lanes first, then the pairs
        // of those, which leaves the 8 samples in order.
        const Floats8 y01 = __builtin_shufflevector(luma[0], luma[1], 0, 2, 4, 6, 8, 10, 12, 14) +
                            __builtin_shufflevector(luma[0], luma[1], 1, 3, 5, 7, 9, 11, 13, 15);
        const Floats8 y23 = __builtin_shufflevector(luma[2], luma[3], 0, 2, 4, 6, 8, 10, 12, 14) +
                            __builtin_shufflevector(luma[2], luma[3], 1, 3, 5, 7, 9, 11, 13, 15);
        *reinterpret_cast<Floats8At*>(outY + s) = __builtin_shufflevector(y01, y23, 0, 2, 4, 6, 8, 10, 12, 14) +
                                                  __builtin_shufflevector(y01, y23, 1, 3, 5, 7, 9, 11, 13, 15);
        const Floats8 uv01 = __builtin_shufflevector(chroma[0], chroma[1], 0, 1, 4, 5, 8, 9, 12, 13) +
                             __builtin_shufflevector(chroma[0], chroma[1], 2, 3, 6, 7, 10, 11, 14, 15);
        const Floats8 uv23 = __builtin_shufflevector(chroma[2], chroma[3], 0, 1, 4, 5, 8, 9, 12, 13) +
                             __builtin_shufflevector(chroma[2], chroma[3], 2, 3, 6, 7, 10, 11, 14, 15);
        *reinterpret_cast<Floats8At*>(outU + s) = __builtin_shufflevector(uv01, uv23, 0, 2, 4, 6, 8, 10, 12, 14);
        *reinterpret_cast<Floats8At*>(outV + s) = __builtin_shufflevector(uv01, uv23, 1, 3, 5, 7, 9, 11, 13, 15);
    } else {
        for (int p = 0; p < Pairs; ++p) {
            const auto a = static_cast<std::size_t>(s + 2 * p);
            outY[a] = (luma[p][0] + luma[p][1]) + (luma[p][2] + luma[p][3]);
            outY[a + 1] = (luma[p][4] + luma[p][5]) + (luma[p][6] + luma[p][7]);
            outU[a] = chroma[p][0] + chroma[p][2];
            outV[a] = chroma[p][1] + chroma[p][3];
            outU[a + 1] = chroma[p][4] + chroma[p][6];
            outV[a + 1] = chroma[p][5] + chroma[p][7];
        }
    }
}

// Y, U, V at m0 + f + spacing s for s = first .. last, two samples at a time (the last pair
// may reach one past `last`). The stream's bytes depend on the order of the float
// additions, so it is fixed: a window sums in 4 lanes, luma tap t in lane t mod 4 and entry
// e of the interleaved U, V in lane e mod 4, each lane in tap order, then the lanes are
// added. Each half of 8 lanes takes one sample of a pair, and four pairs go side by side
// so that their sums need not wait for each other.
[[gnu::always_inline]] inline void filterSamplesOn(const float* y, const float* uv, std::int64_t m0,
                                                    std::int64_t spacing, int first, int last, const FilterWeights& w,
                                                    float* outY, float* outU, float* outV) {
    LaneWeights lanes;
    for (std::size_t k = 0; k < kLumaQuads; ++k)
        lanes.luma[k] = Floats8{w.luma[4 * k], w.luma[4 * k + 1], w.luma[4 * k + 2], w.luma[4 * k + 3],
                                w.luma[4 * k], w.luma[4 * k + 1], w.luma[4 * k + 2], w.luma[4 * k + 3]};
    for (std::size_t k = 0; k < kChromaQuads; ++k)
        lanes.chroma[k] = Floats8{w.chroma[2 * k], w.chroma[2 * k], w.chroma[2 * k + 1], w.chroma[2 * k + 1],
                                  w.chroma[2 * k], w.chroma[2 * k], w.chroma[2 * k + 1], w.chroma[2 * k + 1]};
    int s = first;
    for (; s + 7 <= last; s += 8) filterPairs<4>(y, uv, m0, spacing, s, lanes, outY, outU, outV);
    for (; s <= last; s += 2) filterPairs<1>(y, uv, m0, spacing, s, lanes, outY, outU, outV);
}

// The same filter compiled for the 256-bit vector unit, and for any processor.
[[gnu::target("avx2")]] void filterSamplesAvx2(const float* y, const float* uv, std::int64_t m0, std::int64_t spacing,
                                               int first, int last, const FilterWeights& w, float* outY, float* outU,
                                               float* outV) {
    filterSamplesOn(y, uv, m0, spacing, first, last, w, outY, outU, outV);
}
void filterSamplesPlain(const float* y, const float* uv, std::int64_t m0, std::int64_t spacing, int first, int last,
                        const FilterWeights& w, float* outY, float* outU, float* outV) {
    filterSamplesOn(y, uv, m0, spacing, first, last, w, outY, outU, outV);
}

// Picked by a plain test of the processor: an ifunc resolver (what target_clones makes) runs
// while the program is being loaded, before a sanitizer's runtime is up, and crashes such builds.
void filterSamples(const float* y, const float* uv, std::int64_t m0, std::int64_t spacing, int first, int last,
                   const FilterWeights& w, float* outY, float* outU, float* outV) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    (avx2 ? filterSamplesAvx2 : filterSamplesPlain)(y, uv, m0, spacing, first, last, w, outY, outU, outV);
}

}  // namespace

FilterWeights filterWeights(double fraction) {
    static const Gaussian lumaShape(kLumaReach, gaussianWidth(5.0));
    static const Gaussian chromaShape(kChromaReach, gaussianWidth(1.3));
    FilterWeights weights;
    lumaShape.fill(weights.luma, fraction);
    chromaShape.fill(weights.chroma, fraction);
    return weights;
}

CompositeSignal::CompositeSignal(const Scene& scene)
    : movingBall_(scene.movingBall),
      rowsY_(std::size_t{kSceneHeight} * kStride, 0.0f),
      rowsUV_(std::size_t{kSceneHeight} * kStride * 2, 0.0f),
      filtered_(std::size_t{kSceneHeight} * kFilteredPositions * 3, 0.0f) {
    for (int r = 0; r < kSceneHeight; ++r)
        for (int c = 0; c < kSceneWidth; ++c) {
            const auto [y, u, v] = yuvOf(scene.picture.pixel(c, r));
            const std::size_t at = storedRow(r) * kStride + kPad + static_cast<std::size_t>(c);
            rowsY_[at] = static_cast<float>(y);
            rowsUV_[2 * at] = static_cast<float>(u);
            rowsUV_[2 * at + 1] = static_cast<float>(v);
        }
    // Every whole position whose window reaches the picture is kept, the blank margins too.
    const FilterWeights whole = filterWeights(0.0);
    constexpr int kCount = kLastFiltered - kFirstFiltered + 1;
    std::vector<float> y(kCount + 1), u(kCount + 1), v(kCount + 1);
    for (int r = 0; r < kSceneHeight; ++r) {
        filterSamples(rowY(r), rowUV(r), kFirstFiltered, 1, 0, kCount - 1, whole, y.data(), u.data(), v.data());
        for (int i = 0; i < kCount; ++i) {
            float* at = filtered_.data() + filteredIndex(r, kFirstFiltered + i);
            const auto k = static_cast<std::size_t>(i);
            at[0] = y[k];
            at[1] = u[k];
            at[2] = v[k];
        }
    }
}

const float* CompositeSignal::rowY(int row) const {
    return rowsY_.data() + storedRow(row) * kStride + kPad;
}

const float* CompositeSignal::rowUV(int row) const {
    return rowsUV_.data() + 2 * (storedRow(row) * kStride + kPad);
}

const FilterWeights& CompositeSignal::weightsFor(double fraction) {
    if (!weights_ || weightsFraction_ != fraction) {
        weights_ = filterWeights(fraction);
        weightsFraction_ = fraction;
    }
    return *weights_;
}

// The card's band-limited Y, U, V at base + f + 32 s; blank outside first .. last.
void CompositeSignal::sampleCard(int row, std::int64_t base, double fraction, const FilterWeights* weights, int first,
                                 int last, SetValues& out) const {
    const auto blank = [&out](int s) {
        const auto at = static_cast<std::size_t>(s);
        out.y[at] = out.u[at] = out.v[at] = 0.0f;
    };
    for (int s = 0; s < first; ++s) blank(s);
    for (int s = std::max(first, last + 1); s < 59; ++s) blank(s);
    if (first > last) return;
    if (fraction != 0.0) {
        filterSamples(rowY(row), rowUV(row), base, 32, first, last, *weights, out.y.data(), out.u.data(), out.v.data());
        return;
    }
    const float* at = filtered_.data() + filteredIndex(row, base + 32 * first);
    for (auto s = static_cast<std::size_t>(first); s <= static_cast<std::size_t>(last); ++s, at += 3) {
        out.y[s] = at[0];
        out.u[s] = at[1];
        out.v[s] = at[2];
    }
}

void CompositeSignal::sample(const SampleLineRequest& request, std::span<SetSignal, 2> out) {
    const int sets = request.sets;
    if (request.row < 0 || request.row >= kSceneHeight) {
        for (int k = 0; k < sets; ++k) out[static_cast<std::size_t>(k)].fill(static_cast<double>(kBlankLevel));
        return;
    }
    const int row = request.row;
    const double whole = std::floor(request.gridError);
    const double f = request.gridError - whole;
    const bool ballRow = movingBall_ && row >= kBallFirstRow && row <= kBallLastRow;
    const FilterWeights* weights = f != 0.0 || ballRow ? &weightsFor(f) : nullptr;

    // Per set: the samples whose windows reach the picture, m = base + 32 s from
    // kFirstFiltered to kLastFiltered (the others are blank), and the card there.
    std::array<std::int64_t, 2> base{};
    std::array<int, 2> first{}, last{};
    std::array<SetValues, 2> card;
    for (std::size_t k = 0; k < static_cast<std::size_t>(sets); ++k) {
        base[k] = static_cast<std::int64_t>(whole) + request.firstPositions[k];
        first[k] = static_cast<int>(std::clamp<std::int64_t>(-floorDiv(base[k] - kFirstFiltered, 32), 0, 59));
        last[k] = static_cast<int>(std::clamp<std::int64_t>(floorDiv(kLastFiltered - base[k], 32), -1, 58));
        sampleCard(row, base[k], f, weights, first[k], last[k], card[k]);
    }

    // The ball only changes the pixels it covers, and the filters are linear: its samples
    // are those of the card plus the filtered difference over the covered columns. Those
    // form one run of columns (the test is monotonic on either side of the centre), found
    // within a bound of the circle's chord.
    std::int64_t coverLow = 0, coverHigh = -1;
    if (ballRow) {
        const double centre = ballCentreColumn(request.seconds);
        const double dy = row + 0.5 - 360.0;
        const double halfWidth = std::sqrt(std::max(0.0, 3600.0 - dy * dy)) * 2.4375;
        coverLow = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(centre - halfWidth)) - 1);
        coverHigh = std::min<std::int64_t>(kSceneWidth - 1, static_cast<std::int64_t>(std::ceil(centre + halfWidth)) + 1);
        while (coverLow <= coverHigh && !ballCovers(centre, static_cast<int>(coverLow), row)) ++coverLow;
        while (coverHigh >= coverLow && !ballCovers(centre, static_cast<int>(coverHigh), row)) --coverHigh;
    }
    static const std::array<double, 3> ball = yuvOf(kBallRgb);
    const float* y = rowY(row);
    const float* uv = rowUV(row);
    const auto withBall = [&](std::size_t k, int i) {
        const auto at = static_cast<std::size_t>(i);
        std::array<double, 3> yuv{card[k].y[at], card[k].u[at], card[k].v[at]};
        if (!ballRow || i < first[k] || i > last[k]) return yuv;
        const std::int64_t m = base[k] + 32 * i;
        for (std::int64_t c = std::max(coverLow, m - kChromaReach); c <= std::min(coverHigh, m + kChromaReach + 1); ++c) {
            const double wc = weights->chroma[static_cast<std::size_t>(c - m + kChromaReach)];
            yuv[1] += wc * (ball[1] - uv[2 * c]);
            yuv[2] += wc * (ball[2] - uv[2 * c + 1]);
            if (c >= m - kLumaReach && c <= m + kLumaReach + 1)
                yuv[0] += weights->luma[static_cast<std::size_t>(c - m + kLumaReach)] * (ball[0] - y[c]);
        }
        return yuv;
    };

    // Subcarrier angle of each set's sample 0, then a rotation by 32 units of phase per
    // sample; the two sets' rotations run side by side.
    constexpr double kRadiansPerPhase = 2.0 * std::numbers::pi / 65536.0;
    std::array<double, 2> s{}, c{};
    for (std::size_t k = 0; k < static_cast<std::size_t>(sets); ++k) {
        const double x0 = request.gridError + static_cast<double>(request.firstPositions[k]);
        const double phase0 = std::fmod(request.phaseAtLineStart + request.phasePerUnit * (x0 + 366.0), 65536.0);
        s[k] = std::sin(phase0 * kRadiansPerPhase);
        c[k] = std::cos(phase0 * kRadiansPerPhase);
    }
    if (stepPhasePerUnit_ != request.phasePerUnit) {
        const double stepAngle = request.phasePerUnit * 32.0 * kRadiansPerPhase;
        stepSin_ = std::sin(stepAngle);
        stepCos_ = std::cos(stepAngle);
        stepPhasePerUnit_ = request.phasePerUnit;
    }
    const double ss = stepSin_;
    const double cs = stepCos_;

    for (int i = 0; i < 59; ++i) {
        const auto at = static_cast<std::size_t>(i);
        for (std::size_t k = 0; k < static_cast<std::size_t>(sets); ++k) {
            const auto yuv = withBall(k, i);
            out[k][at] = kBlankLevel + yuv[0] + yuv[1] * s[k] + request.vSign * yuv[2] * c[k];
            const double sNext = s[k] * cs + c[k] * ss;
            c[k] = c[k] * cs - s[k] * ss;
            s[k] = sNext;
        }
    }
}

}  // namespace quorvix
