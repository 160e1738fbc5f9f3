#pragma once
// The picture window: the renderer's picture shown scaled into a client area of the mode's
// size, in a window titled by the mode. A peer of the run's other picture sinks; its backend
// (the Qt window or none) draws it and reads the keys.
#include <cstdint>
#include <string>

#include "base/PictureSink.h"
#include "display/DisplayBackend.h"

namespace quorvix {

struct Rect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// The source and destination of the blit that a present makes for a client area.
struct PresentRects {
    Rect source;
    Rect destination;
    bool operator==(const PresentRects&) const = default;
};
PresentRects presentRects(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t clientWidth,
                          std::int32_t clientHeight);

std::string windowTitle(std::int32_t runMode, std::int32_t width, std::int32_t height, const std::string& label);

class ImageWindow final : public PictureSink {
public:
    // The window of run mode `runMode`, whose title ends in `label`, with a client area of
    // windowWidth x windowHeight (0: the picture's own width or height).
    ImageWindow(DisplayBackend& backend, std::int32_t runMode, std::string label, std::int32_t windowWidth = 0,
                std::int32_t windowHeight = 0);

    // Opens the window on the backend: the title names the picture's size.
    void begin(const Picture& picture) override;
    // Draws the picture into the client area by the present rule.
    void present(const Presented& presented) override;
    // Nothing to close: the backend's window stays until the program ends.
    bool finish(const Picture* last, std::uint64_t streamSlot) override;

    // The run's state after the title ("Quorvix ...  [Mode 0 : 1888 x 576; 2.56 s] — paused"),
    // or the title alone for an empty note; from begin() on.
    void noteInTitle(const std::string& note);

    // Known from begin() on.
    const std::string& title() const { return title_; }
    std::int32_t clientWidth() const { return clientWidth_; }
    std::int32_t clientHeight() const { return clientHeight_; }

private:
    DisplayBackend& backend_;
    std::int32_t runMode_;
    std::string label_;
    std::int32_t windowWidth_;
    std::int32_t windowHeight_;
    std::string title_;
    std::int32_t clientWidth_ = 0;
    std::int32_t clientHeight_ = 0;
};

}  // namespace quorvix
