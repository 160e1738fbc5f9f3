#pragma once
// The views of mode 6: a checkerboard over the planes, each visited cell a blend of quadRgb
// with a second plane, weighted by the local luma change.
#include <cstdint>

#include "base/Picture.h"
#include "render/Mode6Planes.h"

namespace quorvix {

inline constexpr std::int32_t kViewPair = 8;       // quadRgb with pairRgb; start value
inline constexpr std::int32_t kViewFullFrame = 2;  // quadRgb with fullFramePlane

// The arrow keys as the window last gave them to the run: each down now, or pressed since the
// window was asked before.
struct ViewKeys {
    bool left = false;
    bool right = false;
    bool operator==(const ViewKeys&) const = default;
};

// Left arrow selects view 2, then right arrow view 8 (so right wins), as the window's keys say.
std::int32_t selectView(ViewKeys keys, std::int32_t viewSelect);

// 0..255 from the change at visited cell d and its four visited neighbours; a neighbour
// beyond the last plane row counts as 0.
std::int32_t motionWeight(const Plane<std::int16_t>& lumaChange, std::int32_t d);

// Per colour byte (A * (255 - w) + B * w) / 255; the top byte is 0.
std::uint32_t blendPixels(std::uint32_t a, std::uint32_t b, std::int32_t w);

// Writes every visited cell of plane rows 1..575 into the picture as the view selects.
void composeView(const Mode6Planes& planes, std::int32_t viewSelect, Picture& picture);

}  // namespace quorvix
