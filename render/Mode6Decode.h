#pragma once
// The two decodes of a mode 6 job, on private scratch records so that the stored lines
// are only read: the quad decode (four fields: the pair and the pair four slots later)
// and the pair decode (the lines above and below, within the field pair).
#include <cstdint>

#include "decode/Colour.h"
#include "decode/LineDecoder.h"
#include "decode/PictureGeometry.h"
#include "render/LiveStreamValues.h"
#include "render/Mode6Planes.h"

namespace quorvix {

// What a decode reads: the line store, sine table, dfPAL and set offset of the decoder, and
// refBlank as it stands.
struct Mode6Source {
    const LineDecoder& decoder;
    const ImageAdjust& adjust;
    LiveStreamValues live;
};

// The pair decode's last line: it reads lines L + 1 and L + 3, up to 308.
inline constexpr std::int32_t kLastPairLine = 305;

// Whether the decodes below of line `line` of slot a do anything; they return at once when not.
constexpr bool quadLineDecodes(std::int32_t a, std::int32_t line) { return isPictureLine(line) && (a & 1) != 0; }
constexpr bool pairLineDecodes(std::int32_t a, std::int32_t line) {
    return line >= kFirstPictureLine && line <= kLastPairLine && (a & 1) != 0;
}

// Lines 22..309 of an odd slot a: quadRgb, quadLuma and lumaChange of the rows of a and a + 1.
void decodeQuadLine(const Mode6Source& source, Mode6Planes& planes, std::int32_t a, std::int32_t line);
// Lines 22..305 of an odd slot a: pairRgb of the rows of line + 2 of a and a + 1.
void decodePairLine(const Mode6Source& source, Mode6Planes& planes, std::int32_t a, std::int32_t line);

}  // namespace quorvix
