// The camera's pixel formats: each format's bytes for known pixels, YUY2 against BT.601 in
// limited range computed in doubles, the rows placed at the stride with the bytes between left
// alone, and the widths YUY2 cannot take.
#include <gtest/gtest.h>

#include <random>

#include "camera/CameraFormat.h"
#include "tests/camera/CameraTestPictures.h"

namespace quorvix {
namespace {

struct PixelCase {
    const char* what;
    std::uint32_t left, right;  // one pixel pair, 0x00RRGGBB
    CameraPixelFormat format;
    std::array<std::uint8_t, 8> bytes;  // the pair's bytes in the format (YUY2: the first 4)
};

constexpr PixelCase kPixels[] = {
    {"BGRx of two colours", 0x123456, 0xABCDEF, CameraPixelFormat::Bgrx, {0x56, 0x34, 0x12, 0, 0xEF, 0xCD, 0xAB, 0}},
    {"RGBx of two colours", 0x123456, 0xABCDEF, CameraPixelFormat::Rgbx, {0x12, 0x34, 0x56, 0, 0xAB, 0xCD, 0xEF, 0}},
    {"YUY2 black", 0x000000, 0x000000, CameraPixelFormat::Yuy2, {16, 128, 16, 128}},
    {"YUY2 white", 0xFFFFFF, 0xFFFFFF, CameraPixelFormat::Yuy2, {235, 128, 235, 128}},
    {"YUY2 red", 0xFF0000, 0xFF0000, CameraPixelFormat::Yuy2, {82, 90, 82, 240}},
    {"YUY2 blue", 0x0000FF, 0x0000FF, CameraPixelFormat::Yuy2, {41, 240, 41, 110}},
    {"YUY2 black beside white: one colour for the two", 0x000000, 0xFFFFFF, CameraPixelFormat::Yuy2,
     {16, 128, 235, 128}},
};

TEST(CameraFormat, KnownPixelsGiveTheirBytes) {
    for (const PixelCase& c : kPixels) {
        const std::uint32_t pixels[2] = {c.left, c.right};
        const std::size_t stride = cameraFrameStride(c.format, 2);
        std::vector<std::uint8_t> frame(stride, 0xEE);
        convertToCameraFrame(pixels, 2, 1, c.format, frame, stride);
        const std::vector<std::uint8_t> expected(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(stride));
        EXPECT_EQ(frame, expected) << c.what;
    }
}

// Random colours (and the test pictures' texture) against the definition in doubles: within 1.
TEST(CameraFormat, Yuy2IsWithinOneOfBt601InLimitedRange) {
    std::mt19937 random(7);
    Picture picture(64, 8);
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 64; ++x) picture.putPixel(x, y, random() & 0xFFFFFFu);
    }
    for (const Picture& p : {picture, test::cameraTestPicture(472, 16, 77)}) {
        const std::size_t stride = cameraFrameStride(CameraPixelFormat::Yuy2, p.width());
        std::vector<std::uint8_t> frame(stride * static_cast<std::size_t>(p.height()));
        convertToCameraFrame(p.pixels(), p.width(), p.height(), CameraPixelFormat::Yuy2, frame, stride);
        EXPECT_LE(test::largestFrameDifference("YUY2", frame, static_cast<std::int32_t>(stride),
                                               test::expectedCameraFrame("YUY2", p), p.width(), p.height()),
                  1);
    }
}

// Rows land `stride` bytes apart, the bytes past each row's end untouched, in every format.
TEST(CameraFormat, RowsGoToTheStrideAndLeaveThePaddingAlone) {
    const Picture picture = test::cameraTestPicture(130, 5, 3);
    for (const CameraPixelFormat format : kCameraPixelFormats) {
        const std::size_t row = cameraFrameStride(format, 130);
        const std::size_t stride = row + 12;
        std::vector<std::uint8_t> frame(stride * 5, 0xEE);
        convertToCameraFrame(picture.pixels(), 130, 5, format, frame, stride);
        const std::string name = cameraPixelFormatName(format);
        EXPECT_EQ(test::largestFrameDifference(name, frame, static_cast<std::int32_t>(stride),
                                               test::expectedCameraFrame(name, picture), 130, 5),
                  format == CameraPixelFormat::Yuy2 ? 1 : 0)
            << name;
        for (std::size_t y = 0; y < 5; ++y) {
            for (std::size_t i = row; i < stride; ++i) ASSERT_EQ(frame[y * stride + i], 0xEE) << name << " row " << y;
        }
    }
}

TEST(CameraFormat, Yuy2NeedsAnEvenWidth) {
    EXPECT_TRUE(cameraFormatFits(CameraPixelFormat::Yuy2, 472));
    EXPECT_FALSE(cameraFormatFits(CameraPixelFormat::Yuy2, 471));
    EXPECT_TRUE(cameraFormatFits(CameraPixelFormat::Bgrx, 471));
    EXPECT_FALSE(cameraFormatFits(CameraPixelFormat::Rgbx, 0));
}

}  // namespace
}  // namespace quorvix
