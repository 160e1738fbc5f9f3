#include "decode/PositionSolve.h"

#include "decode/PositionSolveLanes.h"

namespace quorvix {

// The AVX2 and AVX-512 compilations, each in its own translation unit (PositionSolveAvx2.cpp,
// PositionSolveAvx512.cpp).
void solvePositionsAvx2(const SolveInputs& inputs, const FourLines& lines, std::size_t passes, SolvedPositions& out);
void solvePositionsAvx512(const SolveInputs& inputs, const FourLines& lines, std::size_t passes, SolvedPositions& out);

namespace {

// Two lanes, the width of SSE2 and NEON, which every x86-64 and aarch64 processor has; two
// such vectors side by side, so that their steps overlap (on an in-order core above all).
void solvePositionsPlain(const SolveInputs& inputs, const FourLines& lines, std::size_t passes, SolvedPositions& out) {
    solveLanes<TwinLanes<4>>(inputs, lines, passes, out);
}

}  // namespace

void solvePositionsOn(LanePath path, const SolveInputs& inputs, const FourLines& lines, std::size_t passes,
                      SolvedPositions& out) {
#if defined(QUORVIX_AVX512_PATH)
    if (path == LanePath::Avx512) {
        solvePositionsAvx512(inputs, lines, passes, out);
        return;
    }
#endif
#if defined(QUORVIX_AVX2_PATH)
    if (path == LanePath::Avx2) {
        solvePositionsAvx2(inputs, lines, passes, out);
        return;
    }
#endif
    (void)path;
    solvePositionsPlain(inputs, lines, passes, out);
}

void solvePositions(const SolveInputs& inputs, const FourLines& lines, std::size_t passes, SolvedPositions& out) {
    solvePositionsOn(chosenLanePath(), inputs, lines, passes, out);
}

}  // namespace quorvix
