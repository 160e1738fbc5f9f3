/*
 * Evaluates the lane solver's position phase formula on a single lane, for scalar callers.
 */
#include "decode/PositionPhase.h"

#include "decode/PositionSolveLanes.h"

namespace quorvix {

std::int32_t positionPhase(double dfPAL, std::int32_t p) {
    using One = Lanes<1>;
    return positionPhaseOf<One>(dfPAL * 1e-6 + 1.0, One::I32{p})[0];
}

}  // namespace quorvix
