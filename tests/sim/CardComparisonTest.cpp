// The scene as a narrower picture sees it, and the PSNR the tour and the end-to-end tests
// report against it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/CardComparison.h"

namespace quorvix {
namespace {

// 4 x 2: row 0 red ramps 0, 10, 20, 30; row 1 green 100, 100, 200, 255; blue 7 everywhere.
RgbImage smallScene() {
    RgbImage scene{4, 2, {}};
    for (const std::uint8_t r : {0, 10, 20, 30}) scene.rgb.insert(scene.rgb.end(), {r, 0, 7});
    for (const std::uint8_t g : {100, 100, 200, 255}) scene.rgb.insert(scene.rgb.end(), {0, g, 7});
    return scene;
}

TEST(CardComparison, EachColumnIsTheMeanOfTheSceneColumnsItSpansNotRounded) {
    EXPECT_EQ(boxAveraged(smallScene(), 2, 2),
              (std::vector<double>{5, 0, 7, 25, 0, 7, 0, 100, 7, 0, 227.5, 7}));
    // A shorter picture takes the scene's first rows.
    EXPECT_EQ(boxAveraged(smallScene(), 1, 1), (std::vector<double>{15, 0, 7}));
}

TEST(CardComparison, PsnrOverTheThreeComponentsOfEveryPixel) {
    const RgbImage scene = smallScene();
    // Against the averages 5, 25 / 100, 227.5: off by 1 in red of pixel 0 and 3.5 in green of
    // pixel 3, so MSE = (1 + 12.25) / 12.
    const std::vector<std::uint32_t> picture{0x060007u, 0x190007u, 0x006407u, 0x00E007u};
    EXPECT_NEAR(psnrAgainstScene(scene, picture, 2, 2), 10.0 * std::log10(255.0 * 255.0 * 12.0 / 13.25), 1e-12);
    const std::vector<std::uint32_t> exact{0x0F0007u};
    EXPECT_EQ(psnrAgainstScene(scene, exact, 1, 1), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace quorvix
