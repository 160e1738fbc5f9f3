#pragma once
// The colour solve of four aligned lines at every sample position, shared by every renderer:
// per position U and V once from all four lines, then for each pass n the luma of line n with
// line n + 2 as its partner and, from that luma and the shared U and V, the pixel.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/LanePath.h"
#include "decode/Colour.h"
#include "decode/LineRecord.h"
#include "decode/SineTable.h"

namespace quorvix {

// The 59 positions of a line and spares, so that lanes of up to 8 come out even.
inline constexpr std::size_t kSolvedPositions = 64;

struct SolveInputs {
    const SineTable& sine;
    ColourFactors colour;
    double dfPAL;
    double refBlank;
    bool luma = true;  // false: SolvedPass::luma is left unwritten (only the pixels are wanted)
};

// One pass at the positions k = 0..58 (entries 59 and up are spares, of no use).
struct SolvedPass {
    std::array<std::uint32_t, kSolvedPositions> pixel;  // yuvToRgb(Y - refBlank, U, V)
    std::array<std::int32_t, kSolvedPositions> luma;    // Y - refBlank truncated toward zero; INT32_MIN outside 32 bits
};
using SolvedPositions = std::array<SolvedPass, 2>;

// Solves `passes` (1 or 2) passes of the four aligned lines on the process's lane path.
void solvePositions(const SolveInputs& inputs, const FourLines& lines, std::size_t passes, SolvedPositions& out);
// The same on a given path, which must run on this processor (lanePathRuns).
void solvePositionsOn(LanePath path, const SolveInputs& inputs, const FourLines& lines, std::size_t passes,
                      SolvedPositions& out);

}  // namespace quorvix
