#pragma once
// Every run mode's picture: its size, the label of its window title, and the client area it is
// shown in. Modes 0 to 5 draw it by their rows of kAccumulatingModes, mode 6 by its pipeline
// (shown at twice its width); the other modes have no picture.
#include <array>
#include <cstdint>
#include <optional>

#include "base/Picture.h"
#include "base/PixelAspect.h"

namespace quorvix {

struct ModePicture {
    std::int32_t width;
    std::int32_t height;
    const char* label;
    std::int32_t windowWidth;  // the client area the picture is scaled into
    std::int32_t windowHeight;
};

inline constexpr std::array<ModePicture, 7> kModePictures{{
    {1888, 576, "2.56 s", 1888, 576},  // mode 0
    {944, 576, "1.28 s", 944, 576},    // mode 1
    {944, 573, "0.64 s", 944, 573},    // mode 2
    {944, 573, "0.32 s", 944, 573},    // mode 3
    {472, 573, "0.32 s", 472, 573},    // mode 4
    {472, 573, "0.16 s", 472, 573},    // mode 5
    {472, 573, "0.04 s", 944, 573},    // mode 6
}};

// The mode's row of kModePictures; nothing for a mode without a picture.
constexpr const ModePicture* modePicture(std::int32_t runMode) {
    if (runMode < 0 || runMode >= static_cast<std::int32_t>(kModePictures.size())) return nullptr;
    return &kModePictures[static_cast<std::size_t>(runMode)];
}

// The adaptive live picture (--adaptive): a pixel every 4 columns of mode 6's sampling pattern
// and every 2 of mode 3's, every row; shown at 944 x 576.
inline constexpr ModePicture kAdaptiveSixPicture{472, 576, "0.04 s adaptive", 944, 576};
inline constexpr ModePicture kAdaptiveThreePicture{944, 576, "0.04 s adaptive", 944, 576};

// The picture a run makes: its mode's, or with --adaptive (modes 3 and 6) the adaptive one of
// the mode's pattern; nothing for a mode without a picture.
constexpr const ModePicture* modePicture(std::int32_t runMode, bool adaptive) {
    if (!adaptive) return modePicture(runMode);
    if (runMode == 6) return &kAdaptiveSixPicture;
    if (runMode == 3) return &kAdaptiveThreePicture;
    return nullptr;
}

// The pixel aspect of a mode's picture at the 4:3 geometry of PAL: 576 rows and a 52 us active
// line, which the grabber samples 2.4375 (39/16) mode 0 columns to the width of one row. A
// picture w wide spans 1888 / w mode 0 columns per pixel: 16:39 in mode 0, 32:39 in modes 1
// to 3, 64:39 in modes 4 to 6. Modes without a picture read 1:1.
constexpr PixelAspect pixelAspect(std::int32_t runMode, bool adaptive = false) {
    const ModePicture* picture = modePicture(runMode, adaptive);
    if (picture == nullptr) return {};
    const std::int32_t mode0Columns = kModePictures[0].width / picture->width;
    return {16 * mode0Columns, 39};
}

// The run's picture as it starts, all black, with its pixel aspect; none for a mode without one.
inline std::optional<Picture> blankPicture(std::int32_t runMode, bool adaptive = false) {
    const ModePicture* picture = modePicture(runMode, adaptive);
    if (picture == nullptr) return std::nullopt;
    return Picture(picture->width, picture->height, pixelAspect(runMode, adaptive));
}

}  // namespace quorvix
