// The true-shape view's geometry: the letterbox of a shape in a client area, and the window
// size of a picture at its pixel aspect fitted to the screen.
#include "display/AspectView.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

// Mode 0's picture at 16:39: 1888 x 16 : 576 x 39.
constexpr std::int64_t kMode0Width = 1888 * 16;
constexpr std::int64_t kMode0Height = 576 * 39;

TEST(LetterboxRect, FitsTheWholeShapeCentredWithBarsOnOneAxis) {
    struct Case {
        std::int64_t shapeWidth, shapeHeight;
        Size client;
        Rect expected;
    };
    for (const Case& c : {
             // Exactly the shape's size (775 x 576 is 774.56 rounded): no bars.
             Case{kMode0Width, kMode0Height, {775, 576}, {0, 0, 775, 576}},
             // Wide: bars left and right, 300 * 30208 / 22464 = 403.4 wide.
             Case{kMode0Width, kMode0Height, {800, 300}, {198, 0, 403, 300}},
             // Tall: bars above and below, 400 * 22464 / 30208 = 297.46 high.
             Case{kMode0Width, kMode0Height, {400, 900}, {0, 301, 400, 297}},
             // The default mode 0 window shown at its true shape: 775 wide in the middle.
             Case{kMode0Width, kMode0Height, {1888, 576}, {556, 0, 775, 576}},
             // Full screen on 1366 x 768: height-bound.
             Case{kMode0Width, kMode0Height, {1366, 768}, {166, 0, 1033, 768}},
             // Square shape, odd bars: the extra pixel goes after the picture.
             Case{1, 1, {11, 4}, {3, 0, 4, 4}},
             // Tiny clients never collapse to nothing, nor exceed the client.
             Case{kMode0Width, kMode0Height, {1, 1}, {0, 0, 1, 1}},
             Case{kMode0Width, kMode0Height, {1, 500}, {0, 249, 1, 1}},
             // Nothing to fit, or nowhere to fit it.
             Case{kMode0Width, kMode0Height, {0, 576}, {}},
             Case{kMode0Width, kMode0Height, {775, -3}, {}},
             Case{0, kMode0Height, {775, 576}, {}},
         }) {
        EXPECT_EQ(letterboxRect(c.shapeWidth, c.shapeHeight, c.client), c.expected)
            << c.shapeWidth << ":" << c.shapeHeight << " in " << c.client.width << " x " << c.client.height;
    }
}

TEST(TrueShapeSize, IsThePicturesHeightAndItsWidthAtTheAspectFittedToTheScreen) {
    struct Case {
        std::int32_t width, height;
        PixelAspect aspect;
        Size available;
        Size expected;
    };
    for (const Case& c : {
             // Every mode is 775 wide at its true shape, at its own height.
             Case{1888, 576, {16, 39}, {1366, 768}, {775, 576}},
             Case{944, 576, {32, 39}, {1366, 768}, {775, 576}},
             Case{944, 573, {32, 39}, {1366, 768}, {775, 573}},
             Case{472, 573, {64, 39}, {1366, 768}, {775, 573}},
             // Exactly as large as the screen's area: kept.
             Case{1888, 576, {16, 39}, {775, 576}, {775, 576}},
             // A smaller screen: the largest size of the same shape that fits.
             Case{1888, 576, {16, 39}, {1024, 500}, {672, 500}},
             Case{1888, 576, {16, 39}, {640, 1024}, {640, 476}},
             Case{1888, 576, {16, 39}, {774, 576}, {774, 576}},
             // The screen is not known: the natural size.
             Case{1888, 576, {16, 39}, {}, {775, 576}},
             // Square pixels, and an aspect that cannot be used: the picture's own size.
             Case{96, 60, {1, 1}, {1366, 768}, {96, 60}},
             Case{96, 60, {0, 39}, {1366, 768}, {96, 60}},
         }) {
        EXPECT_EQ(trueShapeSize(c.width, c.height, c.aspect, c.available), c.expected)
            << c.width << " x " << c.height << " at " << c.aspect.width << ":" << c.aspect.height << " in "
            << c.available.width << " x " << c.available.height;
    }
}

}  // namespace
}  // namespace quorvix
