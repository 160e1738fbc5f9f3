// The colour solve compiled for AVX-512: eight positions side by side. As in the AVX2
// compilation (PositionSolveAvx2.cpp), only the code in the target region is compiled for
// AVX-512 (its instruction sets in base/TargetRegion.h), all of it with internal linkage but
// the one entry point, and every header the lanes need is included before the region.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "base/TargetRegion.h"
#include "base/Vectors.h"
#include "decode/Chroma.h"
#include "decode/Colour.h"
#include "decode/LineRecord.h"
#include "decode/PositionSolve.h"
#include "decode/Subcarrier.h"

QUORVIX_TARGET_AVX512_BEGIN
// The four lanes that form a line's chroma intervals keep the AVX2 steps.
#define QUORVIX_LANES_AVX2 1
#define QUORVIX_LANES_AVX512 1
// Eight lanes of doubles are one AVX-512 register; such values pass only between
// always-inlined functions of this file (see PositionSolveAvx2.cpp).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "decode/PositionSolveLanes.h"

namespace quorvix {

void solvePositionsAvx512(const SolveInputs& inputs, const FourLines& lines, std::size_t passes, SolvedPositions& out) {
    solveLanes<Lanes<8>>(inputs, lines, passes, out);
}

}  // namespace quorvix

QUORVIX_TARGET_END
