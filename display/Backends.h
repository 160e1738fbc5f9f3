#pragma once
// Picks the display backend at start: the Qt window, or headless with --headless or when no
// display can be opened (then "quorvix: no display, running headless" goes to `errors`, the
// standard-error console, once).
#include <memory>

#include "display/DisplayBackend.h"
#include "base/Console.h"

namespace quorvix {

// `console` gets the window's own lines (the clipboard's).
std::unique_ptr<DisplayBackend> openDisplayBackend(bool headless, Console& console, Console& errors);

}  // namespace quorvix
