// The composite signal against the model's formula evaluated plainly in double: Gaussian
// windows normalised at the sample's real position, the scene's Y, U, V, the subcarrier.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

#include "sim/CompositeSignal.h"

namespace quorvix {
namespace {

struct Yuv {
    double y, u, v;
};

Yuv sceneYuv(const Scene& scene, double seconds, int row, std::int64_t column) {
    if (column < 0 || column >= kSceneWidth) return {0.0, 0.0, 0.0};
    const std::uint8_t* rgb = scene.picture.pixel(static_cast<int>(column), row);
    if (scene.movingBall && ballCovers(ballCentreColumn(seconds), static_cast<int>(column), row)) rgb = kBallRgb;
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    return {1774.0 * y, 1774.0 * 0.493 * (b - y), 1774.0 * 0.877 * (r - y)};
}

// value(x) = sum of r[k] w_k / sum of w_k over k = m - reach .. m + reach + 1.
double filtered(const Scene& scene, double seconds, int row, double x, double fcMHz, int reach, double Yuv::*part) {
    const double s = 36.0 * std::sqrt(std::numbers::ln2) / (2.0 * std::numbers::pi * fcMHz);
    const auto m = static_cast<std::int64_t>(std::floor(x));
    double sum = 0.0, weights = 0.0;
    for (std::int64_t k = m - reach; k <= m + reach + 1; ++k) {
        const double w = std::exp(-(x - static_cast<double>(k)) * (x - static_cast<double>(k)) / (2.0 * s * s));
        sum += sceneYuv(scene, seconds, row, k).*part * w;
        weights += w;
    }
    return sum / weights;
}

double modelSample(const Scene& scene, const SampleLineRequest& r, std::size_t set, int i) {
    if (r.row < 0 || r.row >= kSceneHeight) return 1489.0;
    const double x = r.gridError + static_cast<double>(r.firstPositions[set] + 32 * i);
    const double a = 2.0 * std::numbers::pi * (r.phaseAtLineStart + r.phasePerUnit * (x + 366.0)) / 65536.0;
    return 1489.0 + filtered(scene, r.seconds, r.row, x, 5.0, 5, &Yuv::y) +
           filtered(scene, r.seconds, r.row, x, 1.3, 18, &Yuv::u) * std::sin(a) +
           r.vSign * filtered(scene, r.seconds, r.row, x, 1.3, 18, &Yuv::v) * std::cos(a);
}

struct LineCase {
    const char* name;
    const char* scene;
    int row;
    double gridError;
    std::int64_t first, second;  // firstPositions; second < -10000: one set
    int vSign;
};

// Whole and fractional grid errors (the precomputed rows and the per-line filter), negative
// ones, one and two sets, sets whose first or last windows miss the picture, the ball across
// the card's middle (seconds = 1) and a blank line.
const LineCase kLines[] = {
    {"BarsWhole", "card", 100, 0.0, 5, -20000, 1},
    {"RingFraction", "card", 300, 0.37, 17, 1, -1},
    {"BlocksNegative", "card", 200, -0.25, 0, -20000, 1},
    {"LeftEdge", "card", 470, 0.5, -60, -76, 1},
    {"RightHalfBlank", "card", 500, 0.81, 1000, 985, -1},
    {"BallFraction", "ball", 360, 0.6, 10, -5, 1},
    {"BallWhole", "ball", 330, 0.0, 26, 11, -1},
    {"BallEdgeRow", "ball", 300, -0.4, 3, -20000, 1},
    {"BlankLine", "card", -1, 0.2, 0, -16, 1},
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CompositeSignalModel : public ::testing::TestWithParam<LineCase> {};

TEST_P(CompositeSignalModel, SamplesFollowTheFormula) {
    const LineCase& c = GetParam();
    std::string error;
    const auto scene = loadScene(c.scene, error);
    ASSERT_TRUE(scene) << error;
    CompositeSignal signal(*scene);

    SampleLineRequest request;
    request.row = c.row;
    request.seconds = 1.0;
    request.gridError = c.gridError;
    request.firstPositions = {c.first, c.second};
    request.sets = c.second < -10000 ? 1 : 2;
    request.phaseAtLineStart = 12345.6;
    request.phasePerUnit = kPhasePerUnit * (1.0 + 20e-6);
    request.vSign = c.vSign;
    std::array<SetSignal, 2> out{};
    signal.sample(request, out);
    for (std::size_t set = 0; set < static_cast<std::size_t>(request.sets); ++set)
        for (int i = 0; i < 59; ++i)
            EXPECT_NEAR(out[set][static_cast<std::size_t>(i)], modelSample(*scene, request, set, i), 0.02)
                << "set " << set << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Lines, CompositeSignalModel, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix
