// The adaptive picture's frame: every lane path makes the same cells and picture of the same fields, a
// still flat colour comes out as that colour, and moving cells show their newest samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/LanePath.h"
#include "render/AdaptiveFrame.h"
#include "tests/render/adaptive/AdaptiveFields.h"

namespace quorvix::test {
namespace {

std::vector<LanePath> pathsHere() {
    std::vector<LanePath> paths{LanePath::Plain};
    for (const LanePath path : {LanePath::Avx2, LanePath::Avx512})
        if (lanePathRuns(path)) paths.push_back(path);
    return paths;
}

void take(AdaptiveCells& cells, const AdaptiveField& field) {
    cells.testLines(field, CellParameters{}, 0, kFieldLines);
    cells.decideAndUpdate(field, 0, kFieldLines);
    cells.finishField(field);
}

Picture compose(AdaptiveCells& cells, LanePath path, const ColourFactors& colour) {
    AdaptiveFrame frame(cells.pattern(), path);
    Picture picture(cells.pattern().pictureWidth, kPictureRows);
    frame.prepare(cells);
    frame.cellRows(cells, 0, kPictureRows);
    frame.pixelRows(cells, colour, picture, 0, kPictureRows);
    return picture;
}

// Detail of every kind, and a region that moves: the cells hold still parts, changed parts,
// suspects, fresh and old samples.
SceneValue busy(std::int32_t row, std::int32_t column, std::int64_t field) {
    const double detail = 300.0 * std::sin(0.37 * column) * std::cos(0.21 * row) + 0.4 * column;
    const bool ball = std::abs(column - 600 - 40 * field) < 80 && std::abs(row - 300) < 60;
    return {700.0 + detail + (ball ? 500.0 : 0.0), ball ? -150.0 : 40.0 * std::sin(0.01 * column), 25.0};
}

TEST(AdaptiveFrame, EveryLanePathMakesTheSamePicture) {
    const ColourFactors colour = colourFactors(ImageAdjust{});
    for (const AdaptivePattern* pattern : {&kSixPattern, &kThreePattern}) {
        AdaptiveCells cells(*pattern, LanePath::Plain);
        // Mode 6's positions serve mode 3's cells too: they fall to its even classes.
        for (std::int64_t f = 0; f < 14; ++f)
            take(cells, madeUpField(*pattern, f, [f](std::int32_t r, std::int32_t c) { return busy(r, c, f); }));
        // Each compilation takes the fields into cells of its own and composes them.
        const Picture plain = compose(cells, LanePath::Plain, colour);
        for (const LanePath path : pathsHere()) {
            AdaptiveCells again(*pattern, path);
            for (std::int64_t f = 0; f < 14; ++f)
                take(again, madeUpField(*pattern, f, [f](std::int32_t r, std::int32_t c) { return busy(r, c, f); }));
            const CellHistory& h = again.history();
            const CellHistory& h0 = cells.history();
            EXPECT_TRUE(h.w == h0.w && h.ss == h0.ss && h.fitY == h0.fitY && h.fitU == h0.fitU && h.fitV == h0.fitV &&
                        h.scatter == h0.scatter && h.wobble == h0.wobble && h.changedAt == h0.changedAt)
                << "the cells, path " << static_cast<int>(path);
            EXPECT_TRUE(again.columns().suspect == cells.columns().suspect && again.comb().delta == cells.comb().delta);
            const Picture picture = compose(again, path, colour);
            EXPECT_TRUE(picture == plain) << "path " << static_cast<int>(path) << ", " << pattern->classes << " classes";
        }
    }
}

TEST(AdaptiveFrame, AStillFlatColourIsThatColour) {
    const ImageAdjust adjust;
    const ColourFactors colour = colourFactors(adjust);
    AdaptiveCells cells(kSixPattern);
    Picture picture;
    const SceneValue flat{900.0, -120.0, 80.0};
    for (std::int64_t f = 0; f < 20; ++f) {
        take(cells, madeUpField(kSixPattern, f, [flat](std::int32_t, std::int32_t) { return flat; }, 1.0));
        // A frame every two fields: each one's luma is solved with the colour of the one before.
        if (f % 2 == 1) picture = compose(cells, chosenLanePath(), colour);
    }
    const std::uint32_t expected = yuvToRgb(adjust, flat.y, flat.u, flat.v);
    int off = 0;
    for (std::int32_t y = 0; y < kPictureRows; ++y)
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            const std::uint32_t p = picture.pixel(x, y);
            for (const int shift : {0, 8, 16}) off += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 1;
        }
    EXPECT_EQ(off, 0);
}

TEST(AdaptiveFrame, CellsThatChangedShowTheirNewestSamples) {
    // A grey card that turns much brighter at field 24: the first frame after it shows the new
    // grey in the rows that field brought (and the ones between), where the still cells would
    // still show the old one.
    const ImageAdjust adjust;
    const ColourFactors colour = colourFactors(adjust);
    AdaptiveCells cells(kSixPattern);
    for (std::int64_t f = 0; f < 26; ++f) {
        const double grey = f < 24 ? 400.0 : 1400.0;
        take(cells, madeUpField(kSixPattern, f, [grey](std::int32_t, std::int32_t) { return SceneValue{grey, 0.0, 0.0}; }, 1.0));
    }
    const Picture picture = compose(cells, chosenLanePath(), colour);
    const std::uint32_t bright = yuvToRgb(adjust, 1400.0, 0.0, 0.0) & 0xFF;
    int near = 0, total = 0;
    for (std::int32_t y = 20; y < 560; ++y)
        for (std::int32_t x = 20; x < 450; ++x, ++total) near += std::abs(static_cast<int>(picture.pixel(x, y) & 0xFF) - static_cast<int>(bright)) <= 4;
    EXPECT_GT(near, total * 95 / 100);
}

// The same picture on every machine: the plain compilation's picture of made-up cells (of a
// scene made without a library's sine), as its digest. The value is that of an x86-64 run; the
// aarch64 build runs this test too, under qemu-user, and so must make the very same picture.
TEST(AdaptiveFrame, ThePictureIsTheSameOnEveryMachine) {
    const auto scene = [](std::int64_t f) {
        return [f](std::int32_t row, std::int32_t column) {
            const double detail = 9.0 * static_cast<double>((7 * column + 3 * row) % 97) - 430.0;
            const bool block = (column / 236 + row / 48 + f / 6) % 3 == 0;
            return SceneValue{800.0 + detail + (block ? 300.0 : 0.0), block ? -90.0 : 30.0, 15.0};
        };
    };
    std::uint64_t digest = 14695981039346656037u;  // FNV-1a
    for (const AdaptivePattern* pattern : {&kSixPattern, &kThreePattern}) {
        AdaptiveCells cells(*pattern, LanePath::Plain);
        for (std::int64_t f = 0; f < 13; ++f) take(cells, madeUpField(*pattern, f, scene(f)));
        const Picture picture = compose(cells, LanePath::Plain, colourFactors(ImageAdjust{}));
        for (const std::uint32_t pixel : picture.pixels()) digest = (digest ^ pixel) * 1099511628211u;
    }
    EXPECT_EQ(digest, 12197470697048119008ull) << digest;
}

}  // namespace
}  // namespace quorvix::test
