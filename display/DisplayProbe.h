#pragma once
// Whether the Qt window backend can start: the Qt application aborts the process when its
// platform cannot connect, so this is decided before one is made.
#include <xcb/xcb.h>

#include <string_view>

namespace quorvix {

// Looks at QT_QPA_PLATFORM (an entry list such as "wayland;xcb"; unset means X11 or Wayland),
// DISPLAY (an X server that accepts a connection) and WAYLAND_DISPLAY (a socket that exists).
// Platforms that need no display server (offscreen, minimal, ...) are taken as they are.
//
// Keep the probe until the Qt application exists: an X server whose last client leaves
// resets and refuses connections meanwhile, so the probe's connection stays open till then.
class DisplayProbe {
public:
    DisplayProbe();
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    bool available() const { return available_; }

private:
    bool x11ServerReachable();
    bool platformUsable(std::string_view entry);

    xcb_connection_t* x11_ = nullptr;
    bool available_ = false;
};

}  // namespace quorvix
