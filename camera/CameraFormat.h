#pragma once
// The raw pixel formats the camera offers and the conversion of a picture into each: BGRx and
// RGBx, which take the picture's pixels exactly, and YUY2 (4:2:2, BT.601 in limited range), the
// format webcams send and the one the browsers' camera capture takes without converting.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvix {

enum class CameraPixelFormat : std::uint8_t { Bgrx, Rgbx, Yuy2 };

// In the order offered: the first is the one a consumer without a preference gets.
inline constexpr std::array<CameraPixelFormat, 3> kCameraPixelFormats{
    CameraPixelFormat::Bgrx, CameraPixelFormat::Rgbx, CameraPixelFormat::Yuy2};

const char* cameraPixelFormatName(CameraPixelFormat format);

// YUY2 shares one colour sample between two pixels: a picture of odd width has no YUY2 form.
bool cameraFormatFits(CameraPixelFormat format, std::int32_t width);

// Bytes of one row of a frame `width` pixels wide.
std::size_t cameraFrameStride(CameraPixelFormat format, std::int32_t width);

// Writes a picture (pixels 0x00RRGGBB, `width` x `height`, top row first) into `frame`, its
// rows `stride` bytes apart (at least cameraFrameStride; the bytes between are left as they
// are). The format fits the width and `frame` holds the rows.
void convertToCameraFrame(std::span<const std::uint32_t> pixels, std::int32_t width, std::int32_t height,
                          CameraPixelFormat format, std::span<std::uint8_t> frame, std::size_t stride);

}  // namespace quorvix
