/*
 * Turns a picture of packed 32-bit pixels into the byte layout of one camera format.
 * convertToCameraFrame walks the picture row by row and hands each row to the function for the
 * format, which writes it from that row's start in the frame. Nothing here keeps state, and the
 * conversion checks neither the width nor the buffer sizes, so cameraFormatFits and
 * cameraFrameStride are there to settle both before a frame is laid out.
 */
#include "camera/CameraFormat.h"

#include <bit>
#include <cstring>

namespace quorvix {

namespace {

struct Rgb {
    std::int32_t r, g, b;
};

Rgb channels(std::uint32_t pixel) {
    return {static_cast<std::int32_t>((pixel >> 16) & 0xFFu), static_cast<std::int32_t>((pixel >> 8) & 0xFFu),
            static_cast<std::int32_t>(pixel & 0xFFu)};
}

// BT.601 in limited range with 8-bit fixed-point weights (within 1 of the exact value): luma of
// one pixel, and a colour difference from the channel sums of a pixel pair (hence the shift by
// 9, which halves the sum). Right shifts of negative values floor, as C++20 defines them.
std::uint8_t luma(Rgb p) { return static_cast<std::uint8_t>(((66 * p.r + 129 * p.g + 25 * p.b + 128) >> 8) + 16); }
// The weights add up to zero, so a grey pair gives exactly 128. A pure blue pair has sum.b = 510:
// (57120 + 256) >> 9 is 112, which gives 240, the top of the range.
std::uint8_t blueDifference(Rgb sum) {
    return static_cast<std::uint8_t>(((-38 * sum.r - 74 * sum.g + 112 * sum.b + 256) >> 9) + 128);
}
std::uint8_t redDifference(Rgb sum) {
    return static_cast<std::uint8_t>(((112 * sum.r - 94 * sum.g - 18 * sum.b + 256) >> 9) + 128);
}

void bgrxRow(std::span<const std::uint32_t> row, std::uint8_t* out) {
    // 0x00RRGGBB in memory on a little-endian machine is B, G, R, 0 already.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, row.data(), row.size_bytes());
        return;
    }
    for (const std::uint32_t pixel : row) {
        const Rgb p = channels(pixel);
        *out++ = static_cast<std::uint8_t>(p.b);
        *out++ = static_cast<std::uint8_t>(p.g);
        *out++ = static_cast<std::uint8_t>(p.r);
        *out++ = 0;
    }
}

void rgbxRow(std::span<const std::uint32_t> row, std::uint8_t* out) {
    for (const std::uint32_t pixel : row) {
        const Rgb p = channels(pixel);
        *out++ = static_cast<std::uint8_t>(p.r);
        *out++ = static_cast<std::uint8_t>(p.g);
        *out++ = static_cast<std::uint8_t>(p.b);
        *out++ = 0;
    }
}

// Each pair becomes four bytes: left luma, blue difference, right luma, red difference. The loop
// needs both pixels of a pair, so the last pixel of an odd row would be skipped and its bytes left
// unwritten.
void yuy2Row(std::span<const std::uint32_t> row, std::uint8_t* out) {
    for (std::size_t x = 0; x + 1 < row.size(); x += 2) {
        const Rgb left = channels(row[x]);
        const Rgb right = channels(row[x + 1]);
        const Rgb sum{left.r + right.r, left.g + right.g, left.b + right.b};
        *out++ = luma(left);
        *out++ = blueDifference(sum);
        *out++ = luma(right);
        *out++ = redDifference(sum);
    }
}

}  // namespace

const char* cameraPixelFormatName(CameraPixelFormat format) {
    switch (format) {
    case CameraPixelFormat::Bgrx:
        return "BGRx";
    case CameraPixelFormat::Rgbx:
        return "RGBx";
    case CameraPixelFormat::Yuy2:
        return "YUY2";
    }
    return "?";
}

bool cameraFormatFits(CameraPixelFormat format, std::int32_t width) {
    return width > 0 && (format != CameraPixelFormat::Yuy2 || width % 2 == 0);
}

std::size_t cameraFrameStride(CameraPixelFormat format, std::int32_t width) {
    // A zero or negative width counts as no pixels; cast directly, a negative one would become a
    // huge size. A width of 944 gives 1888 bytes in YUY2 and 3776 in the other two.
    const auto pixels = static_cast<std::size_t>(width > 0 ? width : 0);
    return format == CameraPixelFormat::Yuy2 ? pixels * 2 : pixels * 4;
}

void convertToCameraFrame(std::span<const std::uint32_t> pixels, std::int32_t width, std::int32_t height,
                          CameraPixelFormat format, std::span<std::uint8_t> frame, std::size_t stride) {
    const auto rowPixels = static_cast<std::size_t>(width);
    for (std::int32_t y = 0; y < height; ++y) {
        // The source rows lie back to back, whereas the frame's rows may have a gap between them,
        // hence the two separate offsets.
        const std::span<const std::uint32_t> row = pixels.subspan(static_cast<std::size_t>(y) * rowPixels, rowPixels);
        std::uint8_t* out = frame.data() + static_cast<std::size_t>(y) * stride;
        switch (format) {
        case CameraPixelFormat::Bgrx:
            bgrxRow(row, out);
            break;
        case CameraPixelFormat::Rgbx:
            rgbxRow(row, out);
            break;
        case CameraPixelFormat::Yuy2:
            yuy2Row(row, out);
            break;
        }
    }
}

}  // namespace quorvix
