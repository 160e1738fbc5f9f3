#pragma once
// The shape of one picture pixel, width : height: a video's sample aspect ratio, a PNG's pHYs
// and the window's true-shape view all state it.
#include <cstdint>

namespace quorvix {

struct PixelAspect {
    std::int32_t width = 1;
    std::int32_t height = 1;
    bool operator==(const PixelAspect&) const = default;
};

}  // namespace quorvix
