#include "app/NoPictureWarnings.h"

#include <algorithm>
#include <cmath>

#include "render/ModePictures.h"
#include "sim/CompositeSignal.h"

namespace quorvix {

std::optional<std::string> modeWarning(std::int32_t runMode) {
    if (modePicture(runMode) != nullptr) return std::nullopt;
    return "quorvix: mode " + std::to_string(runMode) + " is not one of 0 to 6: the capture runs without a picture";
}

std::optional<std::string> adjustmentWarning(const ImageAdjust& adjust) {
    // Every whole ADC unit of the grey ramp through the conversion the renderers use, so that
    // the warning says what the pixels will be (for huge values that is not always white).
    constexpr auto kLevels = static_cast<std::int32_t>(kWhiteAboveBlank) + 1;
    std::int32_t black = 0;
    std::int32_t white = 0;
    for (std::int32_t y = 0; y < kLevels; ++y) {
        const std::uint32_t pixel = yuvToRgb(adjust, static_cast<double>(y), 0.0, 0.0);
        black += pixel == 0x000000u;
        white += pixel == 0xFFFFFFu;
    }
    const std::int32_t greys = kLevels - black - white;
    if (greys * 16 >= kLevels) return std::nullopt;
    const std::string line = "quorvix: brightness " + std::to_string(adjust.brightness) + " and contrast " +
                             std::to_string(adjust.contrast);
    if (greys == 0) {
        const char* all = black == 0 ? "white" : white == 0 ? "black" : "black or white";
        return line + " give no picture: every grey from black to white shows as " + all;
    }
    // The colour the rest shows as: one of the two when the other is a sliver of it.
    const char* rest = black * 16 < white ? "white" : white * 16 < black ? "black" : "black or white";
    const int percent = std::max(1, static_cast<int>(std::lround(100.0 * greys / kLevels)));
    return line + " give almost no picture: only " + std::to_string(percent) +
           " % of the greys from black to white show as grey, the rest as " + rest;
}

}  // namespace quorvix
