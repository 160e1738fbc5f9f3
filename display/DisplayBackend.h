#pragma once
// Where an ImageWindow's picture goes: a Qt window or nothing (headless). The backend is
// also the transfer loop's event pump.
#include <cstdint>
#include <span>
#include <string>

#include "display/ViewStatus.h"

namespace quorvix {

class ImageWindow;

enum class ArrowKey { Left, Right };

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // Opens the window for `window` with a client area of clientWidth x clientHeight.
    virtual void open(ImageWindow& window, const std::string& title, std::int32_t clientWidth,
                      std::int32_t clientHeight) = 0;
    // Draws the picture scaled into the client area by the present rule.
    virtual bool present(const ImageWindow& window) = 0;
    // Handles the pending window events once; true once the window has been closed.
    virtual bool pump() = 0;
    // "Down now, or pressed since the last query"; the query clears the pressed-since bit.
    virtual bool queryKey(ArrowKey key) = 0;
    // The values of the status line, whenever the run has new ones; a backend without a
    // window has nowhere to show them.
    virtual void showStatus(const ViewStatus&) {}
    // Whether someone looks at the picture in a window (the Qt backend); not a headless run.
    virtual bool showsWindow() const { return false; }
};

}  // namespace quorvix
