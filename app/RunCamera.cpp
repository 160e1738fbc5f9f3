/*
 * Copies the renderer's window into one reused picture and hands it to a published camera. Until
 * open() has created the camera, frame() and finish() do nothing, and finish() then reports
 * success. The copy turns the rows over, since the window keeps its bottom row first.
 */
#include "app/RunCamera.h"

#include <algorithm>

#include "render/ModePictures.h"

namespace quorvix {

namespace {

// The window's store (bottom row first, `stride` apart) as a picture, into `picture`.
void copyWindow(const ImageWindow& window, Picture& picture) {
    // The picture is made again only when the window's size differs, so frames of one size reuse
    // the same buffer.
    if (picture.width() != window.width() || picture.height() != window.height()) {
        picture = Picture(window.width(), window.height(), window.pixelAspect());
    }
    const std::span<const std::uint32_t> store = window.storedPixels();
    for (std::int32_t y = 0; y < window.height(); ++y) {
        // With height 4 and stride 10, picture row 0 is read from index 30 and row 3 from index 0.
        const auto from = static_cast<std::size_t>(window.height() - 1 - y) * static_cast<std::size_t>(window.stride());
        std::copy_n(store.begin() + static_cast<std::ptrdiff_t>(from), window.width(), picture.row(y).begin());
    }
}

}  // namespace

bool RunCamera::open(const RunSettings& settings, Console& errors) {
    if (!settings.options.cameraName) return true;
    const ModePicture* mode = modePicture(settings.runMode);
    if (mode == nullptr) {
        errors.print("quorvix: mode %d has no picture; no camera published\n", settings.runMode);
        return true;
    }
    std::string error;
    camera_ = CameraSink::create({*settings.options.cameraName, mode->width, mode->height,
                                  pixelAspect(settings.runMode)},
                                 errors, error);
    if (!camera_) errors.write(error + "\n");
    return camera_ != nullptr;
}

void RunCamera::frame(const ImageWindow& window, const StreamState& stream) {
    if (!camera_) return;
    copyWindow(window, picture_);
    camera_->present({picture_, stream.fieldStartSlot, true});
}

bool RunCamera::finish(const Renderer& renderer, const StreamState& stream) {
    if (!camera_) return true;
    const ImageWindow* window = renderer.imageWindow();
    if (window != nullptr) copyWindow(*window, picture_);
    const bool whole = camera_->finish(window != nullptr ? &picture_ : nullptr, stream.scannedSlots);
    // Dropping the camera makes active() false and turns a later frame() or finish() into a no-op.
    camera_.reset();
    return whole;
}

}  // namespace quorvix
