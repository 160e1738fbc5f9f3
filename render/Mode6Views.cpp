#include "render/Mode6Views.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace quorvix {

std::int32_t selectView(ImageWindow& window, std::int32_t viewSelect) {
    if (window.queryKey(ArrowKey::Left)) viewSelect = kViewFullFrame;
    if (window.queryKey(ArrowKey::Right)) viewSelect = kViewPair;
    return viewSelect;
}

std::int32_t motionWeight(const Plane<std::int16_t>& lumaChange, std::int32_t d) {
    // The neighbours of the last two rows reach past the plane; those count as no change.
    const auto change = [&](std::int32_t i) -> std::int32_t { return i < lumaChange.size() ? lumaChange.load(i) : 0; };
    const std::int32_t sum = change(d) + change(d - 2) + change(d + 2) + change(d - 471) + change(d + 473);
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

void composeView(const Mode6Planes& planes, std::int32_t viewSelect, ImageWindow& window) {
    const bool pairView = viewSelect == kViewPair;
    const Plane<std::uint32_t>& second = pairView ? planes.pairRgb : planes.fullFramePlane;
    for (std::int32_t c = 1; c < kPlaneRows; ++c) {
        for (std::int32_t i = (c & 1) != 0 ? 0 : 1; i < kPlaneWidth; i += 2) {
            const std::int32_t d = i + kPlaneWidth * c;
            const std::uint32_t pixel =
                blendPixels(planes.quadRgb.load(d), second.load(d), motionWeight(planes.lumaChange, d));
            window.putPixel(i, c, pixel);
            if (pairView) {
                window.putPixel(i, c - 1, pixel);
            } else {
                window.putPixel(i + 1, c, pixel);
            }
        }
    }
}

std::uint32_t timeStampLow() {
#if defined(__x86_64__)
    return static_cast<std::uint32_t>(__rdtsc());
#else
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
#endif
}

}  // namespace quorvix
