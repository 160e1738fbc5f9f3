/*
 * Checks how a picture becomes Qt images: stretched into a client-sized image by stretchPicture,
 * or copied pixel for pixel by pictureImage. The source pictures carry a pattern that encodes each
 * pixel's position, so a client pixel's colour tells which picture pixel it came from. The
 * fixture's tests list those sources by hand for a 3 x 2 picture, and expectShows compares them.
 */
#include "display/PictureImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvix {
namespace {

// Picture pixel (x, y) is 0x00YYXX0F-like: every pixel distinct, top byte 0.
std::uint32_t patternAt(std::int32_t x, std::int32_t y) {
    // The column sits in the low 12 bits and the row above it, so (2, 1) gives 0x00801002. Colours
    // stay distinct while x is below 4096 and y below 2048.
    return (static_cast<std::uint32_t>(y) << 12) | static_cast<std::uint32_t>(x) | 0x00800000u;
}

void fillPattern(Picture& picture) {
    for (std::int32_t y = 0; y < picture.height(); ++y)
        for (std::int32_t x = 0; x < picture.width(); ++x) picture.putPixel(x, y, patternAt(x, y));
}

// Which picture pixel each client pixel shows, as (x, y) pairs, row by row.
using Sources = std::vector<std::vector<std::pair<int, int>>>;

void expectShows(const QImage& client, const Sources& sources) {
    ASSERT_EQ(client.height(), static_cast<int>(sources.size()));
    for (int y = 0; y < client.height(); ++y) {
        ASSERT_EQ(client.width(), static_cast<int>(sources[y].size()));
        for (int x = 0; x < client.width(); ++x) {
            const auto [sx, sy] = sources[y][x];
            EXPECT_EQ(client.pixel(x, y), 0xFF000000u | patternAt(sx, sy)) << "client " << x << "," << y;
        }
    }
}

class StretchPicture : public ::testing::Test {
protected:
    QImage stretched(std::int32_t clientWidth, std::int32_t clientHeight) {
        // The new image's pixels are uninitialised, so stretchPicture has to write each of them
        // for expectShows to pass.
        QImage client(clientWidth, clientHeight, QImage::Format_RGB32);
        stretchPicture(picture, client);
        return client;
    }
    Picture picture{3, 2};
    void SetUp() override { fillPattern(picture); }
};

TEST_F(StretchPicture, EqualClientShowsThePictureAsItIs) {
    expectShows(stretched(3, 2), {{{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {1, 1}, {2, 1}}});
}

TEST_F(StretchPicture, TwiceAsWideDoublesEveryColumn) {
    expectShows(stretched(6, 2), {{{0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}},
                                  {{0, 1}, {0, 1}, {1, 1}, {1, 1}, {2, 1}, {2, 1}}});
}

// The source column is x * 3 / 5 rounded down, which gives 0, 0, 1, 1, 2, and the source row is y
// * 2 / 3, which gives 0, 0, 1.
TEST_F(StretchPicture, UnevenEnlargementRepeatsByNearestNeighbour) {
    expectShows(stretched(5, 3), {{{0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 0}},
                                  {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 0}},
                                  {{0, 1}, {0, 1}, {1, 1}, {1, 1}, {2, 1}}});
}

TEST_F(StretchPicture, SmallerClientShowsTheTopLeftPartUnscaled) {
    expectShows(stretched(2, 1), {{{0, 0}, {1, 0}}});
}

TEST_F(StretchPicture, MixedClientStretchesOneWayAndCutsTheOther) {
    expectShows(stretched(6, 1), {{{0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}}});
    // Two columns are fewer than the picture's three, so the third is cut, while four rows from
    // two show each row twice.
    expectShows(stretched(2, 4), {{{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}});
}

TEST(StretchPictureMode, TwiceAsWideClientOfAHalfWidthPicture) {
    Picture picture(472, 573);
    fillPattern(picture);
    QImage client(944, 573, QImage::Format_RGB32);
    stretchPicture(picture, client);
    long wrong = 0;
    for (int y = 0; y < 573; ++y)
        for (int x = 0; x < 944; ++x) wrong += client.pixel(x, y) != (0xFF000000u | patternAt(x / 2, y));
    EXPECT_EQ(wrong, 0);
}

TEST(PictureImage, IsThePictureTopRowFirstAndOpaque) {
    Picture picture(7, 3);
    fillPattern(picture);
    const QImage image = pictureImage(picture);
    ASSERT_EQ(image.size(), QSize(7, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(image.pixel(x, y), 0xFF000000u | patternAt(x, y));
}

TEST(PictureImage, EmptyPictureGivesANullImage) {
    Picture picture(0, 0);
    EXPECT_TRUE(pictureImage(picture).isNull());
}

}  // namespace
}  // namespace quorvix
