// The views: key selection, motion weight with its neighbours, the blend, and which picture
// pixels each view writes.
#include <gtest/gtest.h>

#include <random>

#include <ostream>

#include <memory>
#include <vector>

#include "render/ModePictures.h"
#include "render/Mode6Views.h"
#include "tests/render/mode6/Mode6Fixture.h"

namespace quorvix {
namespace {

// Planes are stored row by row, and the offsets in these tests are plain differences of this
// index. A row holds 472 cells, so d - 472 is the cell straight above d, while d - 471 and d + 473
// are one column to the right, a row up and a row down.
constexpr std::int32_t cell(std::int32_t x, std::int32_t y) { return x + kPlaneWidth * y; }

struct KeyCase {
    bool left;
    bool right;
    std::int32_t before;
    std::int32_t after;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of KeyCase;
// otherwise a failing case is printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << "left " << c.left << " right " << c.right << " from view " << c.before;
}

// Each case gives the view before and after one call. With no key down the view must stay as it
// was, so that answer is tried from both 8 and 2, as is the one with both keys down.
class SelectView : public testing::TestWithParam<KeyCase> {};

TEST_P(SelectView, LeftSelectsView2RightSelectsView8RightWins) {
    const KeyCase c = GetParam();
    EXPECT_EQ(selectView(ViewKeys{c.left, c.right}, c.before), c.after);
}

INSTANTIATE_TEST_SUITE_P(Keys, SelectView,
                         testing::Values(KeyCase{false, false, 8, 8}, KeyCase{false, false, 2, 2},
                                         KeyCase{true, false, 8, 2}, KeyCase{false, true, 2, 8},
                                         KeyCase{true, true, 8, 8}, KeyCase{true, true, 2, 8}));

// gtest builds a new fixture for each test, so changes stored by one test never reach the next.
// The expected weights count on cells that were not set holding 0.
class MotionWeight : public testing::Test {
protected:
    std::unique_ptr<Mode6Planes> planes = std::make_unique<Mode6Planes>();
    void set(std::int32_t i, std::int16_t value) { planes->lumaChange.store(i, value); }
};

TEST_F(MotionWeight, SumOfFiveChangesLess300ClampedTo0To255) {
    const std::int32_t d = cell(100, 51);
    // The cell itself, its neighbours two columns to either side, and those one column to the
    // right in the rows above and below. From a visited cell, these steps inside the plane land on
    // visited cells again.
    const std::vector<std::int32_t> five{d, d - 2, d + 2, d - 471, d + 473};
    struct Case {
        std::int16_t each;
        std::int32_t w;
    };
    // Five cells of 60 sum to exactly 300, the largest sum that still gives 0. Five of 70 give 350
    // - 300 = 50, and five of 120 give 300, which is cut to 255.
    for (const Case c : {Case{60, 0}, Case{120, 255}, Case{0, 0}, Case{-100, 0}, Case{70, 50}}) {
        for (const std::int32_t i : five) set(i, c.each);
        EXPECT_EQ(motionWeight(planes->lumaChange, d), c.w) << "cells of " << c.each;
    }
    for (const std::int32_t i : five) set(i, 0);
    set(d, 427);  // sum 427: w = 127
    EXPECT_EQ(motionWeight(planes->lumaChange, d), 127);
    set(d + 1, 1000);  // not a neighbour
    set(d - 472, 1000);
    // Had either 1000 been counted, the sum would be 1427 or more and the weight 255 instead of
    // 127.
    EXPECT_EQ(motionWeight(planes->lumaChange, d), 127);
}

// Columns are not checked at the row ends: a neighbour is whatever cell the index reaches. One
// change of 400 among zeros gives 400 - 300 = 100, so each case proves that its neighbour is
// counted once. The cell is cleared again because three cases share the centre (471, 50), where
// two leftovers would already sum to 800 and give 255.
TEST_F(MotionWeight, EdgeNeighboursComeFromTheIndexArithmetic) {
    struct Case {
        std::int32_t d;
        std::int32_t neighbour;
    };
    const std::vector<Case> cases{
        {cell(0, 51), cell(470, 50)},   // c odd, i = 0: d - 2 is column 470 of the row above
        {cell(471, 50), cell(1, 51)},   // c even, i = 471: d + 2 is column 1 of the row below
        {cell(471, 50), cell(0, 50)},   // ...and d - 471 is column 0 of its own row
        {cell(471, 50), cell(0, 52)},   // ...and d + 473 is column 0 two rows down
        {cell(0, 1), cell(1, 0)},       // first visited row: d - 471 is in row 0
    };
    for (const Case& c : cases) {
        set(c.neighbour, 400);
        EXPECT_EQ(motionWeight(planes->lumaChange, c.d), 100) << "cell " << c.d << " neighbour " << c.neighbour;
        set(c.neighbour, 0);
    }
}

TEST_F(MotionWeight, CellsBelowTheLastRowCountAsZero) {
    // Row 575, column 470: d + 2 and d + 473 lie past the plane; row 574's d + 473 as well.
    for (const std::int32_t d : {cell(470, 575), cell(471, 574), cell(1, 574)}) {
        set(d, 350);
        set(d - 2, 10);
        set(d - 471, 20);
        // 350 + 10 + 20 - 300 = 80, so whatever d + 2 and d + 473 reach must add nothing. For cell
        // (470, 575), d + 2 is the first index past row 575; for cell (471, 574), d + 473 is that
        // same index.
        EXPECT_EQ(motionWeight(planes->lumaChange, d), 80) << "cell " << d;
        set(d, 0);
        set(d - 2, 0);
        set(d - 471, 0);
    }
}

TEST(Blend, WeightsEachColourByteAndClearsTheTopByte) {
    // The second colour has weight w and the first 255 - w: (200 * 128 + 100 * 127) / 255 = 38300
    // / 255, which truncates to 150, or 0x96.
    EXPECT_EQ(blendPixels(0x00C8C8C8u, 0x00646464u, 127), 0x00969696u);  // 200 and 100 give 150
    EXPECT_EQ(blendPixels(0x00123456u, 0x00ABCDEFu, 0), 0x00123456u);
    EXPECT_EQ(blendPixels(0x00123456u, 0x00ABCDEFu, 255), 0x00ABCDEFu);
    // Weight 0 returns the first colour, yet its top byte must still be cleared.
    EXPECT_EQ(blendPixels(0xFF123456u, 0xFFABCDEFu, 0), 0x00123456u);
    // Per byte, truncating: (0x10 * 128 + 0xF0 * 127) / 255 = 127, (0xFF * 128) / 255 = 128.
    EXPECT_EQ(blendPixels(0x0010FF00u, 0x00F00000u, 127), 0x007F8000u);
}

class ComposeView : public testing::Test {
protected:
    // Differs from the 0 that empty planes compose to, so a pixel that was never written can be
    // told from one written black.
    static constexpr std::uint32_t kOld = 0x00ABCDEFu;

    ComposeView() {
        for (std::int32_t y = 0; y < picture.height(); ++y) {
            for (std::int32_t x = 0; x < picture.width(); ++x) picture.putPixel(x, y, kOld);
        }
    }

    Picture picture = *blankPicture(6);
    std::unique_ptr<Mode6Planes> planes = std::make_unique<Mode6Planes>();
};

TEST_F(ComposeView, View8WritesEachVisitedCellAndTheOneAbove) {
    composeView(*planes, kViewPair, picture);
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            // Row 0 is not visited itself. Row 1 visits the even columns and copies them up, which
            // leaves the odd columns of row 0 untouched.
            const bool kept = y == 0 && (x & 1) != 0;
            ASSERT_EQ(picture.pixel(x, y), kept ? kOld : 0u) << x << "," << y;
        }
    }
}

TEST_F(ComposeView, View2WritesEachVisitedCellAndTheOneToItsRight) {
    composeView(*planes, kViewFullFrame, picture);
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            // Nothing is copied upwards here, so all of row 0 stays. Even rows start at column 1
            // and copy to the right, so their column 0 stays too.
            const bool kept = y == 0 || ((y & 1) == 0 && x == 0);
            ASSERT_EQ(picture.pixel(x, y), kept ? kOld : 0u) << x << "," << y;
        }
    }
}

TEST_F(ComposeView, BlendsQuadWithTheSecondPlaneOfTheView) {
    const std::int32_t d = cell(10, 21);  // row 21 odd: even columns are visited
    planes->quadRgb.store(d, 0x00C8C8C8u);
    planes->pairRgb.store(d, 0x00646464u);
    // The other four cells of the sum are 0, so the weight is 427 - 300 = 127 and the colours 200
    // and 100 blend to 150.
    planes->lumaChange.store(d, 427);
    composeView(*planes, kViewPair, picture);
    EXPECT_EQ(picture.pixel(10, 21), 0x00969696u);
    EXPECT_EQ(picture.pixel(10, 20), 0x00969696u);

    // View 2 blends with fullFramePlane, which is never written: black where it moves.
    composeView(*planes, kViewFullFrame, picture);
    EXPECT_EQ(picture.pixel(10, 21), blendPixels(0x00C8C8C8u, 0, 127));
    EXPECT_EQ(picture.pixel(11, 21), blendPixels(0x00C8C8C8u, 0, 127));

    // Still cells show quadRgb unchanged.
    planes->lumaChange.store(d, 300);
    // A change of 300 gives weight 0, so the pair colour still stored at d must not show.
    composeView(*planes, kViewPair, picture);
    EXPECT_EQ(picture.pixel(10, 21), 0x00C8C8C8u);
}

// The view pass as written: every visited cell in its order, its motion weight and blend,
// and its two putPixel calls.
void composeCellByCell(const Mode6Planes& planes, std::int32_t viewSelect, Picture& picture) {
    const bool pairView = viewSelect == kViewPair;
    const Plane<std::uint32_t>& second = pairView ? planes.pairRgb : planes.fullFramePlane;
    // Row 0 has to be left out: from row 1 on, the smallest d is 472, so d - 471 is at least 1 and
    // c - 1 is a valid row.
    for (std::int32_t c = 1; c < kPlaneRows; ++c) {
        for (std::int32_t i = (c & 1) != 0 ? 0 : 1; i < kPlaneWidth; i += 2) {
            const std::int32_t d = i + kPlaneWidth * c;
            const std::uint32_t pixel = blendPixels(planes.quadRgb.load(d), second.load(d), motionWeight(planes.lumaChange, d));
            picture.putPixel(i, c, pixel);
            picture.putPixel(pairView ? i : i + 1, pairView ? c - 1 : c, pixel);
        }
    }
}

// A moving scene (changes of every size and sign around the weights' range) and a still one
// (small changes, the odd cell that moves), colours with any top byte.
TEST_F(ComposeView, EqualsTheCellByCellPassOnRandomPlanes) {
    // The fixed seed gives the generator the same sequence on every run, so a failure can be
    // repeated.
    std::mt19937 random(6);
    for (const bool still : {false, true}) {
        // Still changes sum to at most 5 * 59 = 295, below 300, so the weight is 0 unless an odd
        // cell takes part. Moving ones sum from -2000 to 3500, which reaches both clamps and the
        // weights between.
        std::uniform_int_distribution<std::int32_t> change = still ? std::uniform_int_distribution<std::int32_t>(0, 59)
                                                                   : std::uniform_int_distribution<std::int32_t>(-400, 700);
        for (std::int32_t i = 0; i < planes->lumaChange.size(); ++i) {
            const bool odd = random() % (still ? 200 : 8) == 0;
            // The cast keeps the low 16 bits, so an odd cell can hold any int16 value. Five of
            // them can sum to 163835, far beyond what 16 bits hold.
            planes->lumaChange.store(i, static_cast<std::int16_t>(odd ? static_cast<std::int32_t>(random()) : change(random)));
            planes->quadRgb.store(i, static_cast<std::uint32_t>(random()));
            planes->pairRgb.store(i, static_cast<std::uint32_t>(random()));
        }
        for (std::int32_t i = 0; i < planes->fullFramePlane.size(); ++i) planes->fullFramePlane.store(i, static_cast<std::uint32_t>(random()));
        for (const std::int32_t view : {kViewPair, kViewFullFrame}) {
            Picture expected = *blankPicture(6);
            for (std::int32_t y = 0; y < picture.height(); ++y) {
                for (std::int32_t x = 0; x < picture.width(); ++x) {
                    // The picture is reused from one view to the next, so both are reset to the
                    // same colour; a pixel that only one of the two passes writes then shows as a
                    // difference.
                    picture.putPixel(x, y, kOld);
                    expected.putPixel(x, y, kOld);
                }
            }
            composeCellByCell(*planes, view, expected);
            composeView(*planes, view, picture);
            int wrong = 0;
            for (std::int32_t y = 0; y < picture.height(); ++y) {
                for (std::int32_t x = 0; x < picture.width(); ++x) {
                    // The count goes up for each differing pixel, but only the first five are
                    // reported one by one; the total appears in the check after the loops.
                    if (picture.pixel(x, y) != expected.pixel(x, y) && ++wrong <= 5) {
                        ADD_FAILURE() << (still ? "still" : "moving") << " scene, view " << view << ", pixel (" << x << ", " << y
                                      << "): " << std::hex << picture.pixel(x, y) << " instead of " << expected.pixel(x, y);
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << (still ? "still" : "moving") << " scene, view " << view;
        }
    }
}

}  // namespace
}  // namespace quorvix
