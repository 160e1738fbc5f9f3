#include "display/ImageWindow.h"

#include <algorithm>
#include <cstdio>

namespace quorvix {

PresentRects presentRects(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t clientWidth,
                          std::int32_t clientHeight) {
    // The whole client area is the destination; the source never exceeds it, so a larger
    // client stretches the whole picture and a smaller one shows its top-left part at 1:1.
    return {Rect{0, 0, std::min(pictureWidth, clientWidth), std::min(pictureHeight, clientHeight)},
            Rect{0, 0, clientWidth, clientHeight}};
}

std::string windowTitle(std::int32_t runMode, std::int32_t width, std::int32_t height, const std::string& label) {
    char title[256];
    std::snprintf(title, sizeof title, "Quorvix CVBS-Image-Grabber  [Mode %i : %i x %i; %s]", static_cast<int>(runMode),
                  static_cast<int>(width), static_cast<int>(height), label.c_str());
    return title;
}

namespace {
// Rows of 32-bit pixels are whole words already, so the stride is the width.
std::int32_t strideOf(std::int32_t width) { return (width * 32 + 31) / 32; }

std::size_t storeSize(std::int32_t stride, std::int32_t height) {
    if (stride <= 0 || height <= 0) return 0;
    return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
}
}  // namespace

ImageWindow::ImageWindow(DisplayBackend& backend, std::int32_t runMode, std::int32_t width, std::int32_t height,
                         const std::string& label, std::int32_t windowWidth, std::int32_t windowHeight,
                         PixelAspect pixelAspect)
    : backend_(backend),
      width_(width),
      height_(height),
      stride_(strideOf(width)),
      clientWidth_(windowWidth == 0 ? width : windowWidth),
      clientHeight_(windowHeight == 0 ? height : windowHeight),
      title_(windowTitle(runMode, width, height, label)),
      pixelAspect_(pixelAspect),
      pixels_(storeSize(stride_, height), 0u) {  // the picture starts black
    backend_.open(*this, title_, clientWidth_, clientHeight_);
}

bool ImageWindow::present() {
    const bool shown = backend_.present(*this);
    if (presentObserver_) presentObserver_(*this);
    return shown;
}

bool ImageWindow::queryKey(ArrowKey key) { return backend_.queryKey(key); }

}  // namespace quorvix
