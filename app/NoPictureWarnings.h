#pragma once
// The one-line warnings for settings that make no picture while the run goes on: a mode
// outside 0 to 6, and adjustments that show the greys from black to white as one colour.
#include <cstdint>
#include <optional>
#include <string>

#include "decode/Colour.h"

namespace quorvix {

// For a mode without a picture (any but 0 to 6): the capture and its report still run.
std::optional<std::string> modeWarning(std::int32_t runMode);

// When fewer than 1/16 of the greys from black to white (Y = 0 to the white the default
// contrast shows as 255) come out as anything but pure black or pure white; the documented
// ranges (-50..50, 50..500) never come near it.
std::optional<std::string> adjustmentWarning(const ImageAdjust& adjust);

}  // namespace quorvix
