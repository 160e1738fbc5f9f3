#include "sim/BandLimitFilter.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "base/LanePath.h"
#include "base/TargetRegion.h"
#include "base/Vectors.h"

namespace quorvix {

namespace {

// Gaussian width for a -3 dB point at fc: s = 36 sqrt(ln 2) / (2 pi fc), position units.
double gaussianWidth(double fcMHz) { return 36.0 * std::sqrt(std::numbers::ln2) / (2.0 * std::numbers::pi * fcMHz); }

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

// Four and eight floats side by side (base/Vectors.h), read and written in place in the rows.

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
#if defined(QUORVIX_AVX2_PATH)
QUORVIX_TARGET_AVX2_BEGIN
void filterSamplesAvx2(const float* y, const float* uv, std::int64_t m0, std::int64_t spacing, int first, int last,
                       const FilterWeights& w, float* outY, float* outU, float* outV) {
    filterSamplesOn(y, uv, m0, spacing, first, last, w, outY, outU, outV);
}
QUORVIX_TARGET_END
#endif
void filterSamplesPlain(const float* y, const float* uv, std::int64_t m0, std::int64_t spacing, int first, int last,
                        const FilterWeights& w, float* outY, float* outU, float* outV) {
    filterSamplesOn(y, uv, m0, spacing, first, last, w, outY, outU, outV);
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

void filterSamples(const float* y, const float* uv, std::int64_t m0, std::int64_t spacing, int first, int last,
                   const FilterWeights& w, float* outY, float* outU, float* outV) {
#if defined(QUORVIX_AVX2_PATH)
    // The AVX2 compilation on the AVX-512 path too: every processor with AVX-512 has AVX2.
    if (chosenLanePath() != LanePath::Plain) return filterSamplesAvx2(y, uv, m0, spacing, first, last, w, outY, outU, outV);
#endif
    filterSamplesPlain(y, uv, m0, spacing, first, last, w, outY, outU, outV);
}

}  // namespace quorvix
