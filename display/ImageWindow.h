#pragma once
// The picture sink of every renderer: a 32-bit pixel store (0x00RRGGBB, y = 0 at the top)
// shown scaled in a window whose client area has the requested size.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/PixelAspect.h"
#include "display/DisplayBackend.h"

namespace quorvix {

struct Rect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// The source and destination of the blit that present() makes for a client area.
struct PresentRects {
    Rect source;
    Rect destination;
    bool operator==(const PresentRects&) const = default;
};
PresentRects presentRects(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t clientWidth,
                          std::int32_t clientHeight);

std::string windowTitle(std::int32_t runMode, std::int32_t width, std::int32_t height, const std::string& label);

class ImageWindow {
public:
    ImageWindow(DisplayBackend& backend, std::int32_t runMode, std::int32_t width, std::int32_t height,
                const std::string& label, std::int32_t windowWidth = 0, std::int32_t windowHeight = 0,
                PixelAspect pixelAspect = {});
    virtual ~ImageWindow() = default;

    void putPixel(std::int32_t x, std::int32_t y, std::uint32_t value) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        pixels_[static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(stride_) +
                static_cast<std::size_t>(x)] = value;
    }
    // Picture row y (0 <= y < height), its pixels left to right, for a renderer that
    // writes whole rows.
    std::span<std::uint32_t> pictureRow(std::int32_t y) {
        return std::span(pixels_).subspan(static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(stride_),
                                          static_cast<std::size_t>(width_));
    }
    // Picture pixel (x, y), y = 0 at the top; the caller keeps inside the picture.
    std::uint32_t pixel(std::int32_t x, std::int32_t y) const {
        return pixels_[static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(stride_) +
                       static_cast<std::size_t>(x)];
    }
    bool present();
    // Called at the end of every present with the picture as presented (the run's video takes
    // its frames here); none by default.
    void setPresentObserver(std::function<void(const ImageWindow&)> observer) { presentObserver_ = std::move(observer); }
    // The arrow key's state in the window: down now, or pressed since the last query.
    bool queryKey(ArrowKey key);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t stride() const { return stride_; }
    std::int32_t clientWidth() const { return clientWidth_; }
    std::int32_t clientHeight() const { return clientHeight_; }
    const std::string& title() const { return title_; }
    // The shape of one picture pixel, for the view at the picture's true shape.
    PixelAspect pixelAspect() const { return pixelAspect_; }
    // The store, bottom-up: stored row 0 is the bottom row of the picture.
    std::span<const std::uint32_t> storedPixels() const { return pixels_; }

private:
    DisplayBackend& backend_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t stride_;
    std::int32_t clientWidth_;
    std::int32_t clientHeight_;
    std::string title_;
    PixelAspect pixelAspect_;
    std::vector<std::uint32_t> pixels_;
    std::function<void(const ImageWindow&)> presentObserver_;
};

}  // namespace quorvix
