/*
 * Checks the window logic without a real window: RecordingBackend keeps what ImageWindow hands it,
 * and the tests read those records back. A window opens its backend at begin, passes presented
 * pictures on and builds later titles from the one it opened with. The remaining tests cover what
 * this rests on: Picture's bounds and row order, the source and destination rectangles of a
 * present, and the title text with its length limit.
 */
#include "display/ImageWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "tests/display/RecordingBackend.h"

namespace quorvix {
namespace {

using test::RecordingBackend;

TEST(ImageWindow, BeginOpensAWindowTitledByThePicturesSizeWithTheRequestedClientArea) {
    struct Case {
        std::int32_t windowWidth, windowHeight, expectedWidth, expectedHeight;
    };
    // A requested size of 0 takes the picture's own size in that direction alone, so 944 x 0 opens
    // at 944 x 573.
    for (const Case c : {Case{0, 0, 472, 573}, Case{944, 0, 944, 573}, Case{0, 300, 472, 300}, Case{100, 50, 100, 50}}) {
        RecordingBackend backend;
        ImageWindow window(backend, 2, "0.64 s", c.windowWidth, c.windowHeight);
        EXPECT_EQ(backend.opens, 0) << "nothing opens before the first packet";
        const Picture picture(472, 573);
        window.begin(picture);
        EXPECT_EQ(backend.opens, 1);
        // The address is compared, so the backend must receive the caller's picture and not a
        // copy, which later pixel changes would not reach.
        EXPECT_EQ(backend.openedPicture, &picture);
        EXPECT_EQ(backend.openedTitle, "Quorvix CVBS-Image-Grabber  [Mode 2 : 472 x 573; 0.64 s]");
        EXPECT_EQ(window.title(), backend.openedTitle);
        EXPECT_EQ(backend.openedWidth, c.expectedWidth) << c.windowWidth;
        EXPECT_EQ(backend.openedHeight, c.expectedHeight) << c.windowHeight;
        EXPECT_EQ(window.clientWidth(), c.expectedWidth);
        EXPECT_EQ(window.clientHeight(), c.expectedHeight);
    }
}

TEST(ImageWindow, EveryPresentGoesToTheBackendFramesOrNot) {
    RecordingBackend backend;
    ImageWindow window(backend, 0, "x");
    const Picture picture(4, 3);
    window.begin(picture);
    window.present(Presented{picture, 0, true});
    window.present(Presented{picture, 1000, false});
    EXPECT_EQ(backend.presents, 2);
    EXPECT_EQ(backend.presentedPicture, &picture);
    EXPECT_TRUE(window.finish(&picture, 2000));
}

// Each note is joined to the plain title, not to the title before it, and an empty note brings the
// plain title back.
TEST(ImageWindow, ANoteFollowsTheTitleAfterADashAndGoesAgain) {
    RecordingBackend backend;
    ImageWindow window(backend, 1, "1.28 s");
    window.begin(Picture(944, 576));
    window.noteInTitle("paused");
    window.noteInTitle("");
    window.noteInTitle("replay ended");
    const std::string title = "Quorvix CVBS-Image-Grabber  [Mode 1 : 944 x 576; 1.28 s]";
    EXPECT_EQ(backend.titles, (std::vector<std::string>{title + " \u2014 paused", title, title + " \u2014 replay ended"}));
}

TEST(Picture, PutPixelOutsideThePictureChangesNothing) {
    Picture picture(5, 4);
    struct Point {
        std::int32_t x, y;
    };
    // Unchecked, (5, 0) would be index 5, the first pixel of row 1, so the whole picture is
    // compared. The INT32 limits would overflow an index computed before the check.
    for (const Point p : {Point{5, 0}, Point{0, -1}, Point{-1, 0}, Point{0, 4}, Point{INT32_MIN, 2}, Point{2, INT32_MAX},
                          Point{-1, -1}, Point{5, 4}}) {
        picture.putPixel(p.x, p.y, 0x00FFFFFF);
        EXPECT_EQ(picture, Picture(5, 4)) << p.x << "," << p.y;
    }
}

TEST(Picture, StartsBlackAndKeepsItsRowsTopFirst) {
    Picture picture(5, 4, PixelAspect{16, 39});
    EXPECT_EQ(picture.pixelAspect(), (PixelAspect{16, 39}));
    ASSERT_EQ(picture.pixels().size(), 20u);
    EXPECT_TRUE(std::all_of(picture.pixels().begin(), picture.pixels().end(), [](std::uint32_t p) { return p == 0; }));
    picture.putPixel(0, 0, 0x00112233);  // top left
    picture.putPixel(4, 3, 0x00445566);  // bottom right
    picture.putPixel(1, 2, 0x00778899);
    const auto pixels = picture.pixels();
    EXPECT_EQ(pixels[0], 0x00112233u);
    EXPECT_EQ(pixels[3 * 5 + 4], 0x00445566u);
    EXPECT_EQ(pixels[2 * 5 + 1], 0x00778899u);
    EXPECT_EQ(picture.row(2)[1], 0x00778899u);
    EXPECT_EQ(picture.row(2).size(), 5u);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), 20 - 3);
}

// One bad direction clears both, so -3 x 4 reads back as 0 x 0.
TEST(Picture, ASizeOfZeroOrLessInEitherDirectionIsEmpty) {
    for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}, std::pair{4, -3}}) {
        const Picture picture(width, height);
        EXPECT_TRUE(picture.empty()) << width << " x " << height;
        EXPECT_EQ(picture.width(), 0);
        EXPECT_EQ(picture.height(), 0);
    }
}

// A client larger than the picture stretches it, since the destination is the whole client area. A
// smaller one cuts it at 1:1: a 944 x 300 client takes 472 x 300 from the picture, doubled across
// and cut below.
TEST(PresentRects, SourceIsTheSmallerOfPictureAndClientInEachDirection) {
    struct Case {
        const char* name;
        std::int32_t clientWidth, clientHeight;
        Rect source;
    };
    const Case cases[] = {
        {"equal", 472, 573, {0, 0, 472, 573}},
        {"2x horizontal stretch", 944, 573, {0, 0, 472, 573}},
        {"larger both ways", 1000, 700, {0, 0, 472, 573}},
        {"smaller both ways: top-left part at 1:1", 200, 100, {0, 0, 200, 100}},
        {"wider but lower", 944, 300, {0, 0, 472, 300}},
        {"narrower but taller", 300, 800, {0, 0, 300, 573}},
        {"minimised: empty client", 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PresentRects rects = presentRects(472, 573, c.clientWidth, c.clientHeight);
        EXPECT_EQ(rects.source, c.source) << c.name;
        EXPECT_EQ(rects.destination, (Rect{0, 0, c.clientWidth, c.clientHeight})) << c.name;
    }
}

TEST(WindowTitle, HasTwoBlanksBeforeTheBracket) {
    EXPECT_EQ(windowTitle(0, 1888, 576, "2.56 s"), "Quorvix CVBS-Image-Grabber  [Mode 0 : 1888 x 576; 2.56 s]");
    EXPECT_EQ(windowTitle(6, 944, 576, ""), "Quorvix CVBS-Image-Grabber  [Mode 6 : 944 x 576; ]");
}

TEST(WindowTitle, LongLabelIsCutToTheTitleBuffer) {
    const std::string title = windowTitle(1, 2, 3, std::string(400, 'a'));
    // The text before the label takes 45 characters, so 210 of the 400 letters remain and the
    // closing bracket is lost.
    EXPECT_EQ(title.size(), 255u);
    EXPECT_TRUE(title.starts_with("Quorvix CVBS-Image-Grabber  [Mode 1 : 2 x 3; aaa"));
}

}  // namespace
}  // namespace quorvix
