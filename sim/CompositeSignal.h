#pragma once
// The composite signal of the scene as the device's ADC sees it on the active line:
// blank 1489 + Y + U sin a + sigma V cos a, with Y low-passed to 5 MHz and U, V to 1.3 MHz
// by Gaussian filters that also interpolate the scene at the sample's real position.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/Scene.h"

namespace quorvix {

// Levels in ADC units (3300/4096 mV, after the x2 front end).
inline constexpr std::int32_t kSyncTipLevel = 744;
inline constexpr std::int32_t kSliceLevel = 1117;
inline constexpr std::int32_t kBlankLevel = 1489;
inline constexpr double kWhiteAboveBlank = 1774.0;  // contrast 230 maps it to 255
inline constexpr double kBurstAmplitude = 372.0;

// Phase units (1/65536 cycle) of subcarrier per position unit: 4433618.75 Hz at 36 MHz.
inline constexpr double kPhasePerUnit = 4433618.75 * 0.0018204444444444442;

// Where and how one set of 59 samples of a line is taken.
struct SampleSetRequest {
    int row = -1;                 // scene row, or outside 0..575 for a blank line
    double seconds = 0.0;         // source time of the line (for the moving ball)
    double gridError = 0.0;       // u_n - T_n: the fraction all samples of the line share
    std::int64_t firstPosition = 0;  // sp - setOffset: sample i lies at x = gridError + firstPosition + 32 i
    double phaseAtLineStart = 0.0;   // subcarrier phase at T_n, phase units
    double phasePerUnit = kPhasePerUnit;  // K (1 + e)
    int vSign = 1;                // sigma_n: +1 V normal, -1 V inverted
};

class CompositeSignal {
public:
    explicit CompositeSignal(const Scene& scene);

    // The signal (before noise and rounding) at the 59 samples of one set.
    void sample(const SampleSetRequest& request, std::span<double, 59> out);

    // Luma, U and V of the scene (ADC units) band-limited and interpolated at position x of
    // row `row`; the plain formula, for tests and for the scratch rows of the moving ball.
    std::array<double, 3> yuvAt(int row, double x) const;

private:
    struct Rows {
        std::vector<float> y;   // rows x stride, padded with blank
        std::vector<float> uv;  // rows x 2 stride, U and V interleaved
    };
    struct Weights;

    static Rows makeRows(const RgbImage& picture);
    static std::size_t filteredIndex(int row, std::int64_t position);
    const float* rowY(int row) const;
    const float* rowUV(int row) const;

    bool movingBall_;
    Rows raw_;       // the scene in Y, U, V
    // The band-limited rows at whole positions, for lines whose grid error is 0, ordered by
    // position mod 32 so that the 59 samples of one line lie together: Y, U, V per position.
    std::vector<double> filtered_;
};

}  // namespace quorvix
