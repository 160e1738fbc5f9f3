#pragma once
// The band limits of the composite signal: Gaussian filters (luma 5 MHz, colour difference
// 1.3 MHz, -3 dB) over a scene row taken as samples at whole columns, which also interpolate
// the row at a real position x: value(x) = sum of r[k] w_k / sum of w_k, k = m - R .. m + R + 1,
// m = floor(x), w_k = exp(-(x - k)^2 / (2 s^2)).
#include <array>
#include <cstdint>

namespace quorvix {

// The filter windows: m - R .. m + R + 1 around m = floor(x).
inline constexpr int kLumaReach = 5;
inline constexpr int kChromaReach = 18;
inline constexpr int kLumaTaps = 2 * kLumaReach + 2;
inline constexpr int kChromaTaps = 2 * kChromaReach + 2;

// Normalised weights w_k = exp(-(x - k)^2 / (2 s^2)) / sum of one fraction f = x - floor(x),
// tap 0 at k = m - R: every sample of a line shares f, so a line needs them once.
struct FilterWeights {
    std::array<float, kLumaTaps> luma{};
    std::array<float, kChromaTaps> chroma{};
};
FilterWeights filterWeights(double fraction);

// Y, U, V at m0 + f + spacing s for s = first .. last, into outY/outU/outV[s], from a row
// of luma `y` and of U, V interleaved `uv`, indexed by column. Samples are filtered in pairs,
// so the last pair may write s = last + 1 and read its windows; the rows must hold the
// columns of every window read (blank padding around the picture). The float sums run in a
// fixed order, the same on every processor: the stream's bytes depend on it.
void filterSamples(const float* y, const float* uv, std::int64_t m0, std::int64_t spacing, int first, int last,
                   const FilterWeights& w, float* outY, float* outU, float* outV);

}  // namespace quorvix
