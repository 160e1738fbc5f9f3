#pragma once
// YUV (ADC units) to a 0x00RRGGBB pixel with the user's brightness, contrast and colour.
#include <cstdint>

namespace quorvix {

struct ImageAdjust {
    std::int32_t brightness = 0;
    std::int32_t contrast = 230;
    std::int32_t color = 100;
    bool operator==(const ImageAdjust&) const = default;
};

// The settings as the conversion uses them, all doubles.
struct ColourFactors {
    double brightness;  // (brightness x 4096000) / 330000 truncated toward zero: ADC units
    double color;
    double contrast;
};
ColourFactors colourFactors(const ImageAdjust& adjust);

std::uint32_t yuvToRgb(const ImageAdjust& adjust, double Y, double U, double V);

}  // namespace quorvix
