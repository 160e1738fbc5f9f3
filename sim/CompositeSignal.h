#pragma once
// The composite signal of the scene as the device's ADC sees it on the active line:
// blank 1489 + Y + U sin a + sigma V cos a, with the scene's Y, U and V band-limited (and
// interpolated at the sample's real position) by the filters of BandLimitFilter.h.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "decode/Subcarrier.h"
#include "sim/BandLimitFilter.h"
#include "sim/Scene.h"

namespace quorvix {

// Levels in ADC units (3300/4096 mV, after the x2 front end).
inline constexpr std::int32_t kSyncTipLevel = 744;
inline constexpr std::int32_t kSliceLevel = 1117;
inline constexpr std::int32_t kBlankLevel = 1489;
inline constexpr double kWhiteAboveBlank = 1774.0;  // contrast 230 maps it to 255
inline constexpr double kBurstAmplitude = 372.0;

// Phase units (1/65536 cycle) of subcarrier per position unit: 4433618.75 Hz at 36 MHz.
inline constexpr double kPhasePerUnit = kSubcarrierHz * kPhasePerHzPosition;

// Where and how the samples of a line are taken: one set of 59, or two (the 4-bit format).
struct SampleLineRequest {
    int row = -1;                 // scene row, or outside 0..575 for a blank line
    double seconds = 0.0;         // source time of the line (for the moving ball)
    double gridError = 0.0;       // u_n - T_n: the fraction all samples of the line share
    // sp - setOffset of each set: sample i lies at x = gridError + firstPosition + 32 i.
    std::array<std::int64_t, 2> firstPositions{};
    int sets = 1;
    double phaseAtLineStart = 0.0;   // subcarrier phase at T_n, phase units
    double phasePerUnit = kPhasePerUnit;  // K (1 + e)
    int vSign = 1;                // sigma_n: +1 V normal, -1 V inverted
};

using SetSignal = std::array<double, 59>;

class CompositeSignal {
public:
    explicit CompositeSignal(const Scene& scene);

    // The signal (before noise and rounding) at the samples of each set of the line.
    void sample(const SampleLineRequest& request, std::span<SetSignal, 2> out);

private:
    // Y, U, V of the samples of one set (rounded up to an even count; each is written
    // before it is read, so they start unset).
    struct SetValues {
        std::array<float, 60> y, u, v;
    };

    // The subcarrier's sine and cosine at each sample of each set.
    struct SubcarrierRotation {
        std::array<std::array<double, 59>, 2> sines, cosines;
    };
    SubcarrierRotation rotate(const SampleLineRequest& request);

    const float* rowY(int row) const;
    const float* rowUV(int row) const;
    const FilterWeights& weightsFor(double fraction);
    const FilterWeights& stepWeights(std::size_t step);
    void sampleCard(int row, std::int64_t base, double fraction, const FilterWeights* weights, int first, int last,
                    SetValues& out) const;

    bool movingBall_;
    std::vector<float> rowsY_;   // the scene's luma, rows padded with blank
    std::vector<float> rowsUV_;  // its U and V, interleaved, padded the same
    // The band-limited rows at whole positions, for lines whose grid error is 0, ordered by
    // position mod 32 so that the 59 samples of one line lie together: Y, U, V per position.
    std::vector<float> filtered_;

    // The filter weights at each step of 1/kWeightSteps of a position, 0 to 1, made when a
    // line first needs them, and those of the last line.
    static constexpr std::size_t kWeightSteps = 1024;
    std::vector<std::optional<FilterWeights>> weights_;
    FilterWeights lineWeights_;
    // The subcarrier's rotation per sample step, kept while K (1 + e) stays the same.
    std::optional<double> stepPhasePerUnit_;
    double stepSin_ = 0.0, stepCos_ = 0.0;
};

}  // namespace quorvix
