#pragma once
// The true-shape view (--aspect, key A): the picture at its pixel aspect, scaled as a whole into
// the client area and centred, with bars where the window's shape differs; never cropped.
#include <cstdint>

#include "base/PixelAspect.h"
#include "display/ImageWindow.h"

namespace quorvix {

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Size&) const = default;
};

// The largest rectangle of the shape shapeWidth : shapeHeight that fits the client area,
// centred in it (sides rounded to the nearest pixel); empty for an empty client or shape.
Rect letterboxRect(std::int64_t shapeWidth, std::int64_t shapeHeight, Size client);

// The client area of a picture shown at its true shape: its own height and its width times
// the pixel aspect, made smaller, keeping the shape, when `available` (the screen's area for
// the window; empty when unknown) is smaller.
Size trueShapeSize(std::int32_t width, std::int32_t height, PixelAspect aspect, Size available);

}  // namespace quorvix
