#include "decode/Colour.h"

namespace quorvix {

namespace {

// trunc toward zero, then 0..255. Deciding the range on the double first keeps the
// result defined for values that no 32-bit integer holds (extreme settings); inside
// that range it is the same as truncating and clamping.
std::uint32_t channel(double value) {
    if (!(value > -1.0)) {
        return 0;
    }
    if (value >= 256.0) {
        return 255;
    }
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));  // -1 < value < 256: 0..255
}

}  // namespace

std::uint32_t yuvToRgb(const ImageAdjust& adjust, double Y, double U, double V) {
    // 64 bits: the product leaves 32 bits beyond +-524 percent.
    const std::int64_t b = (static_cast<std::int64_t>(adjust.brightness) * 4096000) / 330000;
    const double Yb = static_cast<double>(b) + Y;
    const auto col = static_cast<double>(adjust.color);
    const auto con = static_cast<double>(adjust.contrast);
    const double R = Yb - ((V * 1.1402508551881414) * col) * 0.01;
    const double B = Yb - ((U * 2.028397565922921) * col) * 0.01;
    const double G = ((Yb - B * 0.114) - R * 0.299) * 1.7035775127768313;
    const std::uint32_t r8 = channel((con * R) * 0.000625);
    const std::uint32_t g8 = channel((G * con) * 0.000625);
    const std::uint32_t b8 = channel((con * B) * 0.000625);
    return (r8 << 16) | (g8 << 8) | b8;
}

}  // namespace quorvix
