#pragma once
// Whether the Qt window backend can start: the Qt application aborts the process when its
// platform cannot connect, so this is decided before one is made.
namespace quorvix {

// From QT_QPA_PLATFORM (an entry list such as "wayland;xcb"; unset means X11 or Wayland),
// DISPLAY (an X server that accepts a connection) and WAYLAND_DISPLAY (a socket that exists).
// Platforms that need no display server (offscreen, minimal, ...) are taken as they are.
bool displayAvailable();

}  // namespace quorvix
