#include "sim/CompositeSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace quorvix {

namespace {

constexpr int kPad = 40;  // blank columns on each side of a stored row, more than a chroma window
constexpr int kStride = kSceneWidth + 2 * kPad;
constexpr int kLumaReach = 5;     // window m-5 .. m+6
constexpr int kChromaReach = 18;  // window m-18 .. m+19
constexpr int kLumaTaps = 2 * kLumaReach + 2;
constexpr int kChromaTaps = 2 * kChromaReach + 2;
// Filtered positions -32 .. 1919 (61 steps of 32) cover every window that reaches the picture.
constexpr int kFilteredOrigin = 32;
constexpr int kFilteredBlocks = 61;
constexpr int kFilteredPositions = 32 * kFilteredBlocks;

// Gaussian width for a -3 dB point at fc: s = 36 sqrt(ln 2) / (2 pi fc), position units.
double gaussianWidth(double fcMHz) { return 36.0 * std::sqrt(std::numbers::ln2) / (2.0 * std::numbers::pi * fcMHz); }

std::array<double, 3> yuvOf(const std::uint8_t* rgb) {
    const double r = rgb[0] / 255.0;
    const double g = rgb[1] / 255.0;
    const double b = rgb[2] / 255.0;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    return {kWhiteAboveBlank * y, kWhiteAboveBlank * 0.493 * (b - y), kWhiteAboveBlank * 0.877 * (r - y)};
}

bool windowIsBlank(std::int64_t m) { return m + kChromaReach + 1 < 0 || m - kChromaReach > kSceneWidth - 1; }

// Rows of the ball: those with |y + 0.5 - 360| <= 60.
constexpr int kBallFirstRow = 300;
constexpr int kBallLastRow = 419;

}  // namespace

// Normalised interpolation weights of one line: w_k = exp(-(x - k)^2 / (2 s^2)) for
// k = m - R .. m + R + 1 depend only on the fraction f = x - m, which every sample of a
// line shares, so they are computed once per line.
struct CompositeSignal::Weights {
    std::array<float, kLumaTaps> luma{};
    std::array<float, 2 * kChromaTaps> chroma{};  // each weight twice: for U and for V

    explicit Weights(double f) {
        static const Gaussian lumaShape(kLumaReach, gaussianWidth(5.0));
        static const Gaussian chromaShape(kChromaReach, gaussianWidth(1.3));
        std::array<double, kLumaTaps> l{};
        std::array<double, kChromaTaps> c{};
        lumaShape.fill(l, f);
        chromaShape.fill(c, f);
        for (std::size_t i = 0; i < l.size(); ++i) luma[i] = static_cast<float>(l[i]);
        for (std::size_t i = 0; i < c.size(); ++i) chroma[2 * i] = chroma[2 * i + 1] = static_cast<float>(c[i]);
    }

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
        void fill(std::array<double, N>& w, double f) const {
            const double g = std::exp(f / s2);
            double power = std::exp(-f * reach / s2);  // g^-reach
            double sum = 0.0;
            for (std::size_t i = 0; i < N; ++i) {
                w[i] = atWhole[i] * power;
                power *= g;
                sum += w[i];
            }
            for (double& v : w) v /= sum;
        }
    };

    // Y, U, V at m + f; y and uv point at column 0 of a padded row. Four independent lanes
    // (the compiler packs them into one vector) instead of one long chain of additions.
    std::array<double, 3> apply(const float* y, const float* uv, std::int64_t m) const {
        const float* yp = y + m - kLumaReach;
        float ly[4] = {0, 0, 0, 0};
        for (int i = 0; i < kLumaTaps; i += 4)
            for (int lane = 0; lane < 4; ++lane) ly[lane] += yp[i + lane] * luma[static_cast<std::size_t>(i + lane)];
        const float* cp = uv + 2 * (m - kChromaReach);
        float lc[4] = {0, 0, 0, 0};  // U, V, U, V
        for (int i = 0; i < 2 * kChromaTaps; i += 4)
            for (int lane = 0; lane < 4; ++lane) lc[lane] += cp[i + lane] * chroma[static_cast<std::size_t>(i + lane)];
        return {static_cast<double>((ly[0] + ly[1]) + (ly[2] + ly[3])), static_cast<double>(lc[0] + lc[2]),
                static_cast<double>(lc[1] + lc[3])};
    }
};

CompositeSignal::Rows CompositeSignal::makeRows(const RgbImage& picture) {
    Rows rows{std::vector<float>(std::size_t{kSceneHeight} * kStride, 0.0f),
              std::vector<float>(std::size_t{kSceneHeight} * kStride * 2, 0.0f)};
    for (int r = 0; r < kSceneHeight; ++r)
        for (int c = 0; c < kSceneWidth; ++c) {
            const auto [y, u, v] = yuvOf(picture.pixel(c, r));
            const std::size_t at = static_cast<std::size_t>(r) * kStride + kPad + static_cast<std::size_t>(c);
            rows.y[at] = static_cast<float>(y);
            rows.uv[2 * at] = static_cast<float>(u);
            rows.uv[2 * at + 1] = static_cast<float>(v);
        }
    return rows;
}

CompositeSignal::CompositeSignal(const Scene& scene)
    : movingBall_(scene.movingBall),
      raw_(makeRows(scene.picture)),
      filtered_(std::size_t{kSceneHeight} * kFilteredPositions * 3, 0.0) {
    // Every whole position whose window reaches the picture is kept, the blank margins too.
    const Weights whole(0.0);
    for (int r = 0; r < kSceneHeight; ++r)
        for (int c = -kChromaReach - 1; c < kSceneWidth + kChromaReach; ++c) {
            const auto yuv = whole.apply(rowY(r), rowUV(r), c);
            std::copy(yuv.begin(), yuv.end(), filtered_.begin() + static_cast<std::ptrdiff_t>(filteredIndex(r, c)));
        }
}

std::size_t CompositeSignal::filteredIndex(int row, std::int64_t position) {
    const std::int64_t q = position + kFilteredOrigin;
    return 3 * static_cast<std::size_t>((row * 32 + q % 32) * kFilteredBlocks + q / 32);
}

const float* CompositeSignal::rowY(int row) const {
    return raw_.y.data() + static_cast<std::size_t>(row) * kStride + kPad;
}

const float* CompositeSignal::rowUV(int row) const {
    return raw_.uv.data() + 2 * (static_cast<std::size_t>(row) * kStride + kPad);
}

std::array<double, 3> CompositeSignal::yuvAt(int row, double x) const {
    const double m = std::floor(x);
    const auto column = static_cast<std::int64_t>(m);
    if (row < 0 || row >= kSceneHeight || windowIsBlank(column)) return {0.0, 0.0, 0.0};
    return Weights(x - m).apply(rowY(row), rowUV(row), column);
}

void CompositeSignal::sample(const SampleSetRequest& request, std::span<double, 59> out) {
    if (request.row < 0 || request.row >= kSceneHeight) {
        std::fill(out.begin(), out.end(), static_cast<double>(kBlankLevel));
        return;
    }
    const double whole = std::floor(request.gridError);
    const double f = request.gridError - whole;
    const std::int64_t base = static_cast<std::int64_t>(whole) + request.firstPosition;
    const bool ballRow = movingBall_ && request.row >= kBallFirstRow && request.row <= kBallLastRow;

    std::optional<Weights> weights;
    if (f != 0.0 || ballRow) weights.emplace(f);
    const float* y = rowY(request.row);
    const float* uv = rowUV(request.row);

    // The ball only changes the pixels it covers, and the filters are linear: its samples
    // are those of the card plus the filtered difference over the covered columns.
    double centre = 0.0;
    std::int64_t ballLow = 0, ballHigh = -1;
    if (ballRow) {
        centre = ballCentreColumn(request.seconds);
        const double dy = request.row + 0.5 - 360.0;
        const double halfWidth = std::sqrt(std::max(0.0, 3600.0 - dy * dy)) * 2.4375;
        ballLow = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(centre - halfWidth)) - 1);
        ballHigh = std::min<std::int64_t>(kSceneWidth - 1, static_cast<std::int64_t>(std::ceil(centre + halfWidth)) + 1);
    }
    const auto ball = yuvOf(kBallRgb);

    // Subcarrier angle of sample 0, then a rotation by 32 units of phase per sample.
    constexpr double kRadiansPerPhase = 2.0 * std::numbers::pi / 65536.0;
    const double x0 = request.gridError + static_cast<double>(request.firstPosition);
    const double phase0 = std::fmod(request.phaseAtLineStart + request.phasePerUnit * (x0 + 366.0), 65536.0);
    double s = std::sin(phase0 * kRadiansPerPhase);
    double c = std::cos(phase0 * kRadiansPerPhase);
    const double stepAngle = request.phasePerUnit * 32.0 * kRadiansPerPhase;
    const double ss = std::sin(stepAngle);
    const double cs = std::cos(stepAngle);

    for (int i = 0; i < 59; ++i) {
        const std::int64_t m = base + 32 * i;
        std::array<double, 3> yuv{0.0, 0.0, 0.0};
        if (!windowIsBlank(m)) {
            if (f != 0.0) {
                yuv = weights->apply(y, uv, m);
            } else {
                const double* at = filtered_.data() + filteredIndex(request.row, m);
                yuv = {at[0], at[1], at[2]};
            }
            if (ballRow && m + kChromaReach + 1 >= ballLow && m - kChromaReach <= ballHigh) {
                for (std::int64_t k = std::max(ballLow, m - kChromaReach); k <= std::min(ballHigh, m + kChromaReach + 1); ++k) {
                    if (!ballCovers(centre, static_cast<int>(k), request.row)) continue;
                    const double wc = weights->chroma[static_cast<std::size_t>(2 * (k - m + kChromaReach))];
                    yuv[1] += wc * (ball[1] - uv[2 * k]);
                    yuv[2] += wc * (ball[2] - uv[2 * k + 1]);
                    if (k >= m - kLumaReach && k <= m + kLumaReach + 1)
                        yuv[0] += weights->luma[static_cast<std::size_t>(k - m + kLumaReach)] * (ball[0] - y[k]);
                }
            }
        }
        out[static_cast<std::size_t>(i)] = kBlankLevel + yuv[0] + yuv[1] * s + request.vSign * yuv[2] * c;
        const double sNext = s * cs + c * ss;
        c = c * cs - s * ss;
        s = sNext;
    }
}

}  // namespace quorvix
