// The colour solve compiled for AVX2: four positions side by side. Only the code between
// the target pragmas is compiled for AVX2, and all of it has internal linkage but the one
// entry point, so that no AVX2 instruction can reach a function the plain path shares.
// Every header the lanes need is therefore included before the pragmas.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "decode/Chroma.h"
#include "decode/Colour.h"
#include "decode/LineRecord.h"
#include "decode/PositionSolve.h"
#include "decode/Subcarrier.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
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

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
