#pragma once
// Where the window's picture goes: a Qt window or nothing (headless). The backend also
// handles the window's pending events for the transfer loop.
#include <cstdint>
#include <string>

#include "base/Picture.h"
#include "display/ViewStatus.h"
#include "display/WindowRequests.h"

namespace quorvix {

enum class ArrowKey { Left, Right };

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // Opens the window for `picture` with a client area of clientWidth x clientHeight. The
    // picture lives as long as the backend and changes only on this thread, so the window may
    // read it whenever it needs to (its copy and save keys).
    virtual void open(const Picture& picture, const std::string& title, std::int32_t clientWidth,
                      std::int32_t clientHeight) = 0;
    // Draws the picture scaled into the client area by the present rule; false when there is
    // nothing to draw into.
    virtual bool present(const Picture& picture) = 0;
    // Handles the pending window events once; true once the window has been closed.
    virtual bool pump() = 0;
    // "Down now, or pressed since the last query"; the query clears the pressed-since bit.
    virtual bool queryKey(ArrowKey key) = 0;
    // The values of the status line, whenever the run has new ones; a backend without a
    // window has nowhere to show them.
    virtual void showStatus(const ViewStatus&) {}
    // Whether someone looks at the picture in a window (the Qt backend); not a headless run.
    virtual bool showsWindow() const { return false; }
    // What the keys asked of the run since the last call; a backend without keys asks nothing.
    virtual WindowRequests takeRequests() { return {}; }
    // A new title for the window once it is open (the run's state after the mode's title).
    virtual void setTitle(const std::string&) {}
};

}  // namespace quorvix
