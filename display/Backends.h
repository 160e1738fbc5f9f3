#pragma once
// Picks the display backend at start: the Qt window, or headless with --headless or when no
// display can be opened (then "quorvix: no display, running headless" goes to standard error, once).
#include <memory>

#include "display/DisplayBackend.h"
#include "base/Console.h"

namespace quorvix {

std::unique_ptr<DisplayBackend> openDisplayBackend(bool headless, Console& console);

}  // namespace quorvix
