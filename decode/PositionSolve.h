#pragma once
// The colour solve at every sample position of four aligned lines, shared by every renderer:
// per position U and V once from all four, then Y for each pass, pass n taking line n with
// line n + 2 as its partner.
#include <array>
#include <cstddef>
#include <cstdint>

#include "decode/Chroma.h"
#include "decode/LinePacket.h"
#include "decode/LineRecord.h"
#include "decode/SineTable.h"
#include "decode/PositionPhase.h"

namespace quorvix {

using FourLines = std::array<const LineRecord*, 4>;

// `place(pass, line, p, Y, U, V)` gets each pass's line, the position p (32 k) and the results.
template <class Place>
void solvePositions(const SineTable& sine, const FourLines& lines, double dfPAL, std::size_t passes, Place&& place) {
    for (std::int32_t k = 0; k < kSamplesPerLine; ++k) {
        const std::int32_t p = 32 * k;
        const std::int32_t P = positionPhase(dfPAL, p);
        double U = 0.0;
        double V = 0.0;
        demodChroma(sine, *lines[0], *lines[1], *lines[2], *lines[3], P, k, U, V);
        for (std::size_t pass = 0; pass < passes; ++pass) {
            const LineRecord& line = *lines[pass];
            double Y = 0.0;
            recoverLuma(sine, line, *lines[pass + 2], P, k, U, V, Y);
            place(pass, line, p, Y, U, V);
        }
    }
}

}  // namespace quorvix
