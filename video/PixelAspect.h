#pragma once
// The shape of one picture pixel, width : height, as a video's sample aspect ratio states it.
#include <cstdint>

namespace quorvix {

struct PixelAspect {
    std::int32_t width = 1;
    std::int32_t height = 1;
};

}  // namespace quorvix
