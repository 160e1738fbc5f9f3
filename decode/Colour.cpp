/*
 * Turns the user's settings into double factors and one YUV triple into a pixel, by running the
 * shared lane templates with a single lane.
 */
#include "decode/Colour.h"

#include "decode/ColourLanes.h"

namespace quorvix {

ColourFactors colourFactors(const ImageAdjust& adjust) {
    // 64 bits: the product leaves 32 bits beyond +-524 percent.
    const std::int64_t b = (static_cast<std::int64_t>(adjust.brightness) * 4096000) / 330000;
    // Brightness 10 gives 40960000 / 330000 = 124 and -10 gives -124, the fraction being dropped
    // before the conversion to double.
    return ColourFactors{static_cast<double>(b), static_cast<double>(adjust.color), static_cast<double>(adjust.contrast)};
}

std::uint32_t yuvToRgb(const ImageAdjust& adjust, double Y, double U, double V) {
    using One = Lanes<1>;
    const ColourFactors f = colourFactors(adjust);
    const One::I32 pixel = pixelOf<One>(f, One::F64{Y}, redTermOf<One>(f, One::F64{V}), blueTermOf<One>(f, One::F64{U}));
    return static_cast<std::uint32_t>(pixel[0]);
}

}  // namespace quorvix
