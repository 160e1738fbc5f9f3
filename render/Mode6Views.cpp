#include "render/Mode6Views.h"

#include <algorithm>

#include "base/LanePath.h"
#include "render/ViewPassLanes.h"

namespace quorvix {

std::int32_t selectView(ViewKeys keys, std::int32_t viewSelect) {
    if (keys.left) viewSelect = kViewFullFrame;
    if (keys.right) viewSelect = kViewPair;
    return viewSelect;
}

std::int32_t motionWeight(const Plane<std::int16_t>& lumaChange, std::int32_t d) {
    // The neighbours of the last two rows reach past the plane; those count as no change.
    const auto change = [&](std::int32_t i) -> std::int32_t { return i < lumaChange.size() ? lumaChange.load(i) : 0; };
    // Two columns left and right, and one column right in the rows above and below.
    const std::int32_t sum = change(d) + change(d - 2) + change(d + 2) + change(d - kPlaneWidth + 1) + change(d + kPlaneWidth + 1);
    return std::clamp(sum - 300, 0, 255);
}

std::uint32_t blendPixels(std::uint32_t a, std::uint32_t b, std::int32_t w) {
    std::uint32_t out = 0;
    for (const int shift : {0, 8, 16}) {
        const auto ak = static_cast<std::int32_t>((a >> shift) & 0xFF);
        const auto bk = static_cast<std::int32_t>((b >> shift) & 0xFF);
        out |= static_cast<std::uint32_t>((ak * (255 - w) + bk * w) / 255) << shift;
    }
    return out;
}

// The AVX2 compilation of the view pass (Mode6ViewsAvx2.cpp): eight cells at a time.
void composeViewAvx2(const Mode6Planes& planes, std::int32_t viewSelect, Picture& picture);

void composeView(const Mode6Planes& planes, std::int32_t viewSelect, Picture& picture) {
#if defined(QUORVIX_AVX2_PATH)
    // AVX2, or AVX-512, whose processors have AVX2 too.
    if (chosenLanePath() != LanePath::Plain) {
        composeViewAvx2(planes, viewSelect, picture);
        return;
    }
#endif
    composeViewOn<4>(planes, viewSelect, picture);
}

}  // namespace quorvix
