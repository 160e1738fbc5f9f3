/*
 * Pins yuvToRgb to exact packed pixels. A table of settings, Y, U, V and expected colour drives
 * one parameterised check, and two further tests sweep the grey levels and push the settings to
 * the integer limits. The comparisons have no tolerance, so a change in rounding or in the order
 * of floating-point steps can fail them.
 */
#include "decode/Colour.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace quorvix {
namespace {

// Nothing is masked, so each argument must lie in 0..255 or it spills into the next channel.
std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

struct ColourCase {
    std::int32_t brightness;
    std::int32_t contrast;
    std::int32_t color;
    double Y, U, V;
    std::uint32_t expected;
};

class ColourCases : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourCases, GivesTheDocumentedChannels) {
    const ColourCase& c = GetParam();
    const ImageAdjust adjust{c.brightness, c.contrast, c.color};
    EXPECT_EQ(yuvToRgb(adjust, c.Y, c.U, c.V), c.expected)
        << std::hex << "got " << yuvToRgb(adjust, c.Y, c.U, c.V) << " want " << c.expected;
}

// Contrast 230 scales by 230 / 1600 = 0.14375 and the fraction is dropped: Y 1000 gives 143.75, so
// 143. Y 1774 gives 255.01 and just reaches full white, while 2000 (287.5) and -100 (-14.4) are
// clamped.
INSTANTIATE_TEST_SUITE_P(
    Defaults, ColourCases,
    testing::Values(ColourCase{0, 230, 100, 0, 0, 0, 0},
                    ColourCase{0, 230, 100, 1000, 0, 0, rgb(143, 143, 143)},
                    ColourCase{0, 230, 100, 800, 0, 0, rgb(115, 114, 115)},
                    ColourCase{0, 230, 100, 1000, 100, 0, rgb(143, 149, 114)},
                    ColourCase{0, 230, 100, 1000, 0, 100, rgb(127, 152, 143)},
                    ColourCase{0, 230, 100, 1000, -100, -100, rgb(160, 129, 172)},
                    ColourCase{0, 230, 100, 2000, 0, 0, rgb(255, 255, 255)},
                    ColourCase{0, 230, 100, -100, 0, 0, 0},
                    ColourCase{0, 230, 100, 1774, 0, 0, rgb(255, 255, 255)}));

INSTANTIATE_TEST_SUITE_P(
    Settings, ColourCases,
    testing::Values(ColourCase{50, 230, 100, 800, 0, 0, rgb(204, 204, 204)},
                    ColourCase{-50, 230, 100, 800, 0, 0, rgb(25, 25, 25)},
                    // 1 percent is 12 ADC units: 12 * 0.14375 = 1.725
                    ColourCase{1, 230, 100, 0, 0, 0, rgb(1, 1, 1)},
                    // colour 0 ignores U and V
                    ColourCase{0, 230, 0, 1000, 300, -250, rgb(143, 143, 143)},
                    // contrast 100 is 1/16 step per ADC unit
                    ColourCase{0, 100, 100, 1600, 0, 0, rgb(100, 99, 100)},
                    // beyond +-524 percent the offset is still formed exactly (64 bits)
                    ColourCase{1000, 230, 100, -12000, 0, 0, rgb(59, 59, 59)},
                    ColourCase{-1000, 230, 100, 14000, 0, 0, rgb(228, 228, 228)},
                    ColourCase{INT_MAX, 230, 100, 0, 0, 0, rgb(255, 255, 255)},
                    ColourCase{INT_MIN, 230, 100, 0, 0, 0, 0}));

// The levels listed are multiples of 160, where y * 23 / 160 is whole (160 gives 23). There the
// slightest rounding loss in green costs a full step once the fraction is dropped.
TEST(Colour, GreyLosesOneGreenStepOnlyAtTheDocumentedLevels) {
    const ImageAdjust defaults;
    std::vector<int> greenLow;
    for (int y = 0; y < 2000; ++y) {
        const std::uint32_t p = yuvToRgb(defaults, y, 0.0, 0.0);
        // Red is left unmasked, so a stray bit above it would break the comparison with blue.
        const std::uint32_t r = p >> 16;
        const std::uint32_t g = (p >> 8) & 0xFF;
        const std::uint32_t b = p & 0xFF;
        ASSERT_EQ(r, b) << y;
        if (g != r) {
            ASSERT_EQ(g + 1, r) << y;
            greenLow.push_back(y);
        }
    }
    EXPECT_EQ(greenLow, (std::vector<int>{160, 320, 640, 800, 1280, 1600, 1760}));
}

TEST(Colour, SettingsFarOutsideTheRangeSaturate) {
    // Products far beyond any 32-bit integer still give a defined, clamped channel.
    const ImageAdjust extreme{0, INT_MAX, INT_MAX};
    // Positive U lowers blue and negative V raises red, so the two ends of the clamp show in one
    // pixel.
    EXPECT_EQ(yuvToRgb(extreme, 3000.0, 1e6, -1e6), rgb(255, 0, 0));
    const ImageAdjust negative{0, INT_MIN, 100};
    EXPECT_EQ(yuvToRgb(negative, 1000.0, 0.0, 0.0), 0u);
    EXPECT_EQ(yuvToRgb(negative, -1000.0, 0.0, 0.0), rgb(255, 255, 255));
}

}  // namespace
}  // namespace quorvix
