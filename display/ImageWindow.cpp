/*
 * Gives a picture a titled window on the backend and passes each present on to it. begin() has to
 * run first, since it fixes the title that noteInTitle() extends and the client size that the
 * accessors return.
 */
#include "display/ImageWindow.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace quorvix {

// Each axis is settled on its own: a 1888 x 576 picture in a 944 x 800 client gives a 944 x 576
// source, cut in width but stretched in height.
PresentRects presentRects(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t clientWidth,
                          std::int32_t clientHeight) {
    // The whole client area is the destination; the source never exceeds it, so a larger
    // client stretches the whole picture and a smaller one shows its top-left part at 1:1.
    return {Rect{0, 0, std::min(pictureWidth, clientWidth), std::min(pictureHeight, clientHeight)},
            Rect{0, 0, clientWidth, clientHeight}};
}

std::string windowTitle(std::int32_t runMode, std::int32_t width, std::int32_t height, const std::string& label) {
    char title[256];
    // snprintf stops at 255 characters, so a very long label loses its end and the closing
    // bracket.
    std::snprintf(title, sizeof title, "Quorvix CVBS-Image-Grabber  [Mode %i : %i x %i; %s]", static_cast<int>(runMode),
                  static_cast<int>(width), static_cast<int>(height), label.c_str());
    return title;
}

ImageWindow::ImageWindow(DisplayBackend& backend, std::int32_t runMode, std::string label, std::int32_t windowWidth,
                         std::int32_t windowHeight)
    : backend_(backend),
      runMode_(runMode),
      label_(std::move(label)),
      windowWidth_(windowWidth),
      windowHeight_(windowHeight) {}

void ImageWindow::begin(const Picture& picture) {
    title_ = windowTitle(runMode_, picture.width(), picture.height(), label_);
    clientWidth_ = windowWidth_ == 0 ? picture.width() : windowWidth_;
    clientHeight_ = windowHeight_ == 0 ? picture.height() : windowHeight_;
    backend_.open(picture, title_, clientWidth_, clientHeight_);
}

void ImageWindow::noteInTitle(const std::string& note) {
    // Built from the stored title each time, so a new note replaces the previous one.
    backend_.setTitle(note.empty() ? title_ : title_ + " \u2014 " + note);
}

void ImageWindow::present(const Presented& presented) { backend_.present(presented.picture); }

bool ImageWindow::finish(const Picture*, std::uint64_t) { return true; }

}  // namespace quorvix
