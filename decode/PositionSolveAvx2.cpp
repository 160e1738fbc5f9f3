// The colour solve compiled for AVX2: four positions side by side. Only the code in the
// target region (base/TargetRegion.h) is compiled for AVX2, and all of it has internal
// linkage but the one entry point, so that no AVX2 instruction can reach a function the plain
// path shares. Every header the lanes need is therefore included before the region.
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

QUORVIX_TARGET_AVX2_BEGIN
#define QUORVIX_LANES_AVX2 1
// Eight lanes are two AVX2 registers; such values pass only between always-inlined functions
// of this file, so the note that they would pass differently in a call does not apply (the
// compiler gives it while it emits code, so it is off to the end of the file).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "decode/PositionSolveLanes.h"

namespace quorvix {

void solvePositionsAvx2(const SolveInputs& inputs, const FourLines& lines, std::size_t passes, SolvedPositions& out) {
    solveLanes<Lanes<4>>(inputs, lines, passes, out);
}

}  // namespace quorvix

QUORVIX_TARGET_END
