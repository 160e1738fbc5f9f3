// The renderer behind the line decoder: dispatch, its picture, which packets draw, present.
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include "render/AccumulatingRenderer.h"
#include "render/ModePictures.h"
#include "tests/render/RenderRig.h"

namespace quorvix {
namespace {

using test::Rig;

TEST(RendererTest, ModeWithoutRendererDoesNothing) {
    for (std::int32_t runMode : {7, -1, 100}) {
        Rig rig(runMode);
        rig.feed(4, 0);
        rig.feed(4, 100);
        EXPECT_EQ(rig.renderer.picture(), nullptr);
        EXPECT_EQ(rig.sink.begins, 0);
        EXPECT_EQ(rig.sink.presents, 0);
    }
}

TEST(RendererTest, FirstPacketMakesTheModesPictureAndBeginsTheSinkOnce) {
    for (std::int32_t runMode = 0; runMode < 7; ++runMode) {
        SCOPED_TRACE("mode " + std::to_string(runMode));
        Rig rig(runMode);
        rig.feed(0, 5);
        rig.feed(0, 6);
        const Picture* picture = rig.renderer.picture();
        ASSERT_NE(picture, nullptr);
        const ModePicture& mode = kModePictures[static_cast<std::size_t>(runMode)];
        EXPECT_EQ(picture->width(), mode.width);
        EXPECT_EQ(picture->height(), mode.height);
        EXPECT_EQ(picture->pixelAspect(), pixelAspect(runMode));
        EXPECT_EQ(rig.sink.begins, 1);
        EXPECT_EQ(rig.sink.begun, picture);
    }
}

TEST(RendererTest, PresentsAtEveryFieldStartAfterStoringIt) {
    Rig rig(0);
    bool stored = false;
    rig.sink.onPresent = [&](const Presented&) {
        const LineRecord& r = rig.decoder->store.at(rig.place.slot, 0);
        stored = r.row == (rig.place.slot & 1) - 44;
    };
    rig.feed(3, 0);  // a field that does not draw
    EXPECT_EQ(rig.sink.presents, 1);
    EXPECT_TRUE(stored);
    for (std::int32_t line = 1; line < 312; ++line) rig.feed(3, line);
    EXPECT_EQ(rig.sink.presents, 1);
    stored = false;
    rig.feed(4, 0);
    EXPECT_EQ(rig.sink.presents, 2);
    EXPECT_TRUE(stored);
}

// The video's 25 frames a second: every second present of modes 0 to 5 (the first one
// included), each view pass of mode 6 (line 20 of an odd field), marked as frames at the
// stream time of their field's start.
TEST(RendererTest, EverySecondPresentOrEachViewPassIsAFrame) {
    using Frame = Rig::Frame;
    const std::vector<Frame> everySecondField{{0, 1}, {2, 3}, {4, 5}, {6, 7}};
    const std::vector<Frame> oddFields{{1, 1}, {3, 2}, {5, 3}, {7, 4}};
    for (std::int32_t runMode = 0; runMode <= 6; ++runMode) {
        SCOPED_TRACE("mode " + std::to_string(runMode));
        Rig rig(runMode);
        for (std::int32_t field = 0; field < 8; ++field)
            for (std::int32_t line = 0; line <= 21; ++line) rig.feed(field, line);
        EXPECT_EQ(rig.frames, runMode == 6 ? oddFields : everySecondField);
        const std::vector<std::uint64_t> slots =
            runMode == 6 ? std::vector<std::uint64_t>{1000, 3000, 5000, 7000} : std::vector<std::uint64_t>{0, 2000, 4000, 6000};
        EXPECT_EQ(rig.sink.frameSlots, slots);
    }
}

// Players show a mode's pixels at this shape: the picture then has the 4:3 geometry of a
// 52 us active line over PAL's 576 lines, its columns being 1/36 us of the line apart in mode 0.
TEST(PixelAspect, GivesEachModesPictureTheGeometryOfPal) {
    const PixelAspect expected[7] = {{16, 39}, {32, 39}, {32, 39}, {32, 39}, {64, 39}, {64, 39}, {64, 39}};
    for (std::int32_t runMode = 0; runMode < 7; ++runMode) {
        SCOPED_TRACE("mode " + std::to_string(runMode));
        const PixelAspect aspect = pixelAspect(runMode);
        EXPECT_EQ(aspect, expected[runMode]);
        const ModePicture& picture = kModePictures[static_cast<std::size_t>(runMode)];
        const double lineMicroseconds = 1888.0 / 36.0;  // the picture's columns, in every mode
        const double shown = picture.width * static_cast<double>(aspect.width) / aspect.height / 576.0;
        EXPECT_NEAR(shown, 4.0 / 3.0 * lineMicroseconds / 52.0, 1e-3);
    }
}

// Which packets draw, and that they read the records of the table's slots: L0 (and L1 in
// modes 4 and 5) get marker rows, so the pixels land there only if those records were used.
TEST(RendererTest, DrawsOnlyPictureLinesOfDrawingFieldsFromTheirSlots) {
    struct Case {
        std::int32_t mode;
        std::int32_t s;
        std::int32_t line;
        bool draws;
    };
    const Case cases[] = {
        {0, 4, 150, true},  {0, 3, 150, false}, {0, 4, 21, false}, {0, 4, 22, true},   {0, 4, 309, true},
        {0, 4, 310, false}, {1, 7, 100, true},  {2, 11, 100, false}, {3, 8, 22, true}, {3, 13, 309, true},
        {3, 13, 310, false}, {4, 14, 200, true}, {4, 12, 200, false}, {5, 12, 21, false}, {5, 12, 22, true},
        {5, 13, 200, false},
    };
    constexpr std::int32_t markerRow0 = 100;
    constexpr std::int32_t markerRow1 = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", s " + std::to_string(c.s) + ", line " +
                     std::to_string(c.line));
        Rig rig(c.mode, 50);  // the brightness offset makes even an empty record a visible grey
        const AccumulatingMode& mode = kAccumulatingModes[static_cast<std::size_t>(c.mode)];
        const FieldPlan plan = planField(mode, c.s);
        rig.decoder->store.at(plan.slots[0], c.line).row = markerRow0;
        rig.decoder->store.at(plan.slots[1], c.line).row = markerRow1;
        rig.feed(c.s, c.line);
        if (!c.draws) {
            EXPECT_EQ(rig.nonBlack(), 0);
            continue;
        }
        const int rowsPerLine = mode.secondRow ? 2 : 1;
        int expected = rig.nonBlackInRow(markerRow0) * rowsPerLine;
        EXPECT_GT(rig.nonBlackInRow(markerRow0), 50);
        if (mode.secondRow) {
            EXPECT_EQ(rig.nonBlackInRow(markerRow0 + 1), rig.nonBlackInRow(markerRow0));
        }
        if (mode.passes == 2) {
            EXPECT_GT(rig.nonBlackInRow(markerRow1), 50);
            expected += rig.nonBlackInRow(markerRow1) * rowsPerLine;
        }
        EXPECT_EQ(rig.nonBlack(), expected) << "pixels outside the rows of L0 and L1";
    }
}

}  // namespace
}  // namespace quorvix
