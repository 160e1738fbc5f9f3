#pragma once
// A picture as a value: 32-bit pixels 0x00RRGGBB, row 0 at the top, each row `width` pixels
// long and the rows one after the other; its size and the shape of one pixel. Renderers draw
// into one; the window, the snapshot, the video and the camera read it. It knows nothing of
// where it is shown.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/PixelAspect.h"

namespace quorvix {

class Picture {
public:
    Picture() = default;
    // All black; a size of 0 (or less) in either direction is an empty picture.
    Picture(std::int32_t width, std::int32_t height, PixelAspect aspect = {})
        : width_(width > 0 && height > 0 ? width : 0),
          height_(width > 0 && height > 0 ? height : 0),
          aspect_(aspect),
          pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u) {}

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    PixelAspect pixelAspect() const { return aspect_; }

    // Row y (0 <= y < height), its pixels left to right.
    std::span<std::uint32_t> row(std::int32_t y) {
        return std::span(pixels_).subspan(offset(0, y), static_cast<std::size_t>(width_));
    }
    std::span<const std::uint32_t> row(std::int32_t y) const {
        return std::span(pixels_).subspan(offset(0, y), static_cast<std::size_t>(width_));
    }
    // Pixel (x, y); the caller keeps inside the picture.
    std::uint32_t pixel(std::int32_t x, std::int32_t y) const { return pixels_[offset(x, y)]; }
    // Writes pixel (x, y) when it lies inside the picture; outside, nothing happens.
    void putPixel(std::int32_t x, std::int32_t y, std::uint32_t value) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        pixels_[offset(x, y)] = value;
    }
    // Every pixel, row 0 first.
    std::span<const std::uint32_t> pixels() const { return pixels_; }

    bool operator==(const Picture&) const = default;

private:
    std::size_t offset(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    PixelAspect aspect_;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace quorvix
