/*
 * Checks the bytes of a picture's clipboard block: a 40-byte header, rows stored bottom up as
 * blue, green, red and padded to four bytes, then three spare bytes. Each block test fills a
 * Picture, converts it with clipboardDib and reads the block back through le32 and le16 or by
 * plain index. The last test has a 14-byte file header put in front and lets QImage decode the
 * result.
 */
#include "display/ClipboardDib.h"

#include <gtest/gtest.h>

#include <QImage>

namespace quorvix {
namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is widened before its shift, because a value from 0x80 up shifted by 24 would
    // not fit an int. The index is unchecked, so the tests assert the block's size first.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t patternAt(std::int32_t x, std::int32_t y) {
    // Red is the low byte of x, green that of y, and the top byte stays 0. At (300, 2) blue is
    // 2106 & 0xFF, giving 0x002C023A.
    return 0x00000000u | (static_cast<std::uint32_t>(x & 0xFF) << 16) | (static_cast<std::uint32_t>(y & 0xFF) << 8) |
           static_cast<std::uint32_t>((x * 7 + y * 3) & 0xFF);
}

TEST(DibRowBytes, PadsTheRowToFourBytes) {
    EXPECT_EQ(dibRowBytes(1888), 5664);
    EXPECT_EQ(dibRowBytes(944), 2832);
    // Five pixels take 15 bytes, rounded up to 16, while four take 12 and need no padding.
    EXPECT_EQ(dibRowBytes(5), 16);
    EXPECT_EQ(dibRowBytes(1), 4);
    EXPECT_EQ(dibRowBytes(4), 12);
}

TEST(ClipboardDib, ModeZeroPictureHasHeaderRowsBottomUpAndSpareBytes) {
    Picture picture(1888, 576);
    for (std::int32_t y = 0; y < 576; ++y)
        for (std::int32_t x = 0; x < 1888; ++x) picture.putPixel(x, y, patternAt(x, y));
    const auto dib = clipboardDib(picture);
    ASSERT_EQ(dib.size(), 40u + 5664u * 576u + 3u);

    EXPECT_EQ(le32(dib, 0), 40u);
    EXPECT_EQ(le32(dib, 4), 1888u);
    EXPECT_EQ(le32(dib, 8), 576u);
    EXPECT_EQ(le16(dib, 12), 1u);
    EXPECT_EQ(le16(dib, 14), 24u);
    EXPECT_EQ(le32(dib, 16), 0u);
    EXPECT_EQ(le32(dib, 20), 5664u * 576u);
    for (std::size_t at : {24u, 28u, 32u, 36u}) EXPECT_EQ(le32(dib, at), 0u) << at;

    // Block row r is picture row 575 - r; each pixel blue, green, red.
    long wrong = 0;
    for (std::size_t r = 0; r < 576; ++r)
        for (std::size_t c = 0; c < 1888; ++c) {
            const std::uint32_t p = patternAt(static_cast<std::int32_t>(c), static_cast<std::int32_t>(575 - r));
            const std::size_t at = 40 + r * 5664 + 3 * c;
            wrong += dib[at] != (p & 0xFF) || dib[at + 1] != ((p >> 8) & 0xFF) || dib[at + 2] != ((p >> 16) & 0xFF);
        }
    EXPECT_EQ(wrong, 0);
    // The last pixel's top byte (0) is the first spare byte.
    EXPECT_EQ(dib[dib.size() - 3], 0u);
}

// With five pixels the last store of a row covers its bytes 12 to 15, so the top byte lands in the
// one padding byte and not in the next row.
TEST(ClipboardDib, WordStoresOverlapTheNextPixelAndFallIntoThePadding) {
    Picture picture(5, 2);
    // A top byte that is not 0 makes each 32-bit store visible.
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 5; ++x)
            picture.putPixel(x, y, 0xE0000000u | static_cast<std::uint32_t>(0x10 * (y + 1) + x) * 0x010101u);
    const auto dib = clipboardDib(picture);
    ASSERT_EQ(dib.size(), 40u + 16u * 2u + 3u);
    EXPECT_EQ(le32(dib, 20), 32u);
    for (std::size_t r = 0; r < 2; ++r) {
        const std::size_t row = 40 + r * 16;
        const std::uint8_t tone = static_cast<std::uint8_t>(0x10 * (2 - r));  // stored row 0 is picture row 1
        for (std::size_t c = 0; c < 5; ++c)
            for (std::size_t b = 0; b < 3; ++b) EXPECT_EQ(dib[row + 3 * c + b], tone + c) << r << "," << c << "," << b;
        EXPECT_EQ(dib[row + 15], 0xE0u) << "top byte of the row's last pixel in the 16th byte";
    }
    EXPECT_EQ(dib[dib.size() - 3], 0u);  // the last row's top byte lands in its own padding
}

// Four pixels fill the 12-byte row, so the last store of a row reaches one byte past it. After the
// last row that is byte 40 + 24, the first of the three spare ones.
TEST(ClipboardDib, WithoutPaddingTheLastTopByteIsTheFirstSpareByte) {
    Picture picture(4, 2);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 4; ++x) picture.putPixel(x, y, 0xE0000000u | 0x00010203u);
    const auto dib = clipboardDib(picture);
    ASSERT_EQ(dib.size(), 40u + 12u * 2u + 3u);
    EXPECT_EQ(dib[40 + 12], 0x03u);  // row 0's overflow was overwritten by row 1's first blue
    EXPECT_EQ(dib[40 + 24], 0xE0u);
    EXPECT_EQ(dib[40 + 25], 0u);
    EXPECT_EQ(dib[40 + 26], 0u);
}

TEST(BmpFileFromDib, DecodesToTheUprightPicture) {
    Picture picture(5, 3);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 5; ++x) picture.putPixel(x, y, patternAt(x * 40, y * 90));
    const auto dib = clipboardDib(picture);
    const auto bmp = bmpFileFromDib(dib);
    ASSERT_EQ(bmp.size(), 14u + 40u + 16u * 3u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    EXPECT_EQ(le32(bmp, 6), 0u);
    EXPECT_EQ(le32(bmp, 10), 54u);
    // The file leaves out the block's three spare bytes, so the comparison runs over 88 of its 91
    // bytes.
    EXPECT_TRUE(std::equal(bmp.begin() + 14, bmp.end(), dib.begin()));

    const QImage decoded = QImage::fromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
    ASSERT_EQ(decoded.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(decoded.pixel(x, y) & 0x00FFFFFFu, picture.pixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace quorvix
