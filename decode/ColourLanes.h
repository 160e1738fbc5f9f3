#pragma once
// The steps of yuvToRgb on lanes of positions: the one definition of that arithmetic, which
// Colour.cpp runs on one lane and the colour solve on two or four. The U and V terms are
// formed apart from luma, so that the two lines a position draws share them.
#include <cstdint>

#include "base/Lanes.h"
#include "decode/Colour.h"

namespace quorvix {
namespace {

template <class L>
[[gnu::always_inline]] inline typename L::F64 redTermOf(const ColourFactors& f, typename L::F64 V) {
    return ((V * 1.1402508551881414) * f.color) * 0.01;
}

template <class L>
[[gnu::always_inline]] inline typename L::F64 blueTermOf(const ColourFactors& f, typename L::F64 U) {
    return ((U * 2.028397565922921) * f.color) * 0.01;
}

// trunc toward zero, then 0..255. Deciding the range on the double first keeps the result
// defined for values that no 32-bit integer holds (extreme settings); inside that range it
// is the same as truncating and clamping.
template <class L>
[[gnu::always_inline]] inline typename L::I32 channelOf(typename L::F64 value) {
    if constexpr (kX86Lanes<L>) {
        // max(value, 0), which is 0 for NaN, then min(., 255): other doubles than the
        // selects' below 0 and from 255 to 256, which truncate to the same channel, in two
        // instructions where the selects take four.
        return truncToInt<L>(atMost<L>(atLeast<L>(value, 0.0), 255.0));
    } else {
        const typename L::F64 above = select<L>(value > -1.0, value, splat<L>(0.0));
        return truncToInt<L>(select<L>(above >= 256.0, splat<L>(255.0), above));
    }
}

// Y is luma less the blanking level.
template <class L>
[[gnu::always_inline]] inline typename L::I32 pixelOf(const ColourFactors& f, typename L::F64 Y,
                                                      typename L::F64 redTerm, typename L::F64 blueTerm) {
    using F64 = typename L::F64;
    const F64 Yb = f.brightness + Y;
    const F64 R = Yb - redTerm;
    const F64 B = Yb - blueTerm;
    const F64 G = ((Yb - B * 0.114) - R * 0.299) * 1.7035775127768313;
    const typename L::I32 r8 = channelOf<L>((f.contrast * R) * 0.000625);
    const typename L::I32 g8 = channelOf<L>((G * f.contrast) * 0.000625);
    const typename L::I32 b8 = channelOf<L>((f.contrast * B) * 0.000625);
    return (r8 << 16) | (g8 << 8) | b8;
}

}  // namespace
}  // namespace quorvix
