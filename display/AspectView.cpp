/*
 * Fits a picture's shape into an area with 64-bit integer arithmetic. letterboxRect keeps one side
 * of the area and derives the other from the shape. trueShapeSize calls it only when the natural
 * size is too big for a known area.
 */
#include "display/AspectView.h"

namespace quorvix {

namespace {
// numerator / denominator to the nearest integer (halves up); both positive.
std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator) {
    // Half the denominator is added before the division truncates: 7 / 2 gives (14 + 2) / 4 = 4.
    return (2 * numerator + denominator) / (2 * denominator);
}
}  // namespace

Rect letterboxRect(std::int64_t shapeWidth, std::int64_t shapeHeight, Size client) {
    if (shapeWidth <= 0 || shapeHeight <= 0 || client.width <= 0 || client.height <= 0) return {};
    std::int64_t width = client.width;
    std::int64_t height = client.height;
    // Cross-multiplied, so no side is ever a division away from the exact shape.
    if (width * shapeHeight <= height * shapeWidth) {
        // Shape 4:3 in 1000 x 900: 3000 <= 3600, so the width stays and the height becomes 750.
        height = roundedQuotient(width * shapeHeight, shapeWidth);
    } else {
        width = roundedQuotient(height * shapeWidth, shapeHeight);
    }
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    // When the leftover is odd, the extra pixel goes to the right or bottom bar.
    return Rect{(client.width - w) / 2, (client.height - h) / 2, w, h};
}

Size trueShapeSize(std::int32_t width, std::int32_t height, PixelAspect aspect, Size available) {
    if (width <= 0 || height <= 0 || aspect.width <= 0 || aspect.height <= 0) return {width, height};
    const std::int64_t shapeWidth = std::int64_t{width} * aspect.width;
    const std::int64_t shapeHeight = std::int64_t{height} * aspect.height;
    const Size natural{static_cast<std::int32_t>(roundedQuotient(shapeWidth, aspect.height)), height};
    const bool known = available.width > 0 && available.height > 0;
    if (!known || (natural.width <= available.width && natural.height <= available.height)) return natural;
    const Rect fitted = letterboxRect(shapeWidth, shapeHeight, available);
    return {fitted.width, fitted.height};
}

}  // namespace quorvix
