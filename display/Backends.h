#pragma once
// Picks the display backend at start: the Qt window, or headless with --headless or when no
// display can be opened (then "quorvix: no display, running headless" goes to `errors`, the
// standard-error console, once).
#include <memory>

#include "display/DisplayBackend.h"
#include "base/Console.h"
#include "display/Snapshot.h"

namespace quorvix {

struct DisplayOptions {
    bool headless = false;   // --headless
    bool trueShape = false;  // --aspect: the window opens in the view at the picture's true shape
    SnapshotShape snapshotShape = SnapshotShape::Exact;  // of key S's picture
};

// `console` gets the window's own lines (the clipboard's, the saved picture's).
std::unique_ptr<DisplayBackend> openDisplayBackend(DisplayOptions options, Console& console, Console& errors);

}  // namespace quorvix
