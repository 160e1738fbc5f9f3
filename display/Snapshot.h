#pragma once
// Saves the picture (picture size, not window size) as a PNG file.
#include <string>

#include "display/ImageWindow.h"

namespace quorvix {

// False when the file cannot be written.
bool saveSnapshot(const ImageWindow& window, const std::string& path);

}  // namespace quorvix
