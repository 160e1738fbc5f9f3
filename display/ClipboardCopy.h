#pragma once
// Ctrl-C in the window: the picture goes to the system clipboard as image data (so each
// platform offers its native image formats) plus "image/bmp" made from the CF_DIB block.
#include "base/Console.h"
#include "base/Picture.h"

namespace quorvix {

// Prints "(Clipboard-Copy done)\n", or one line saying the copy failed; true on success.
bool copyToClipboard(const Picture& picture, Console& console);

}  // namespace quorvix
