#pragma once
// The subcarrier phase of a sample position, corrected by the frequency error.
#include <cstdint>

namespace quorvix {

// Phase units of position p + 120 (position units): evaluated strictly left to right in
// double and truncated toward zero. The tracker bounds dfPAL far below the point where
// the result could leave 32 bits.
std::int32_t positionPhase(double dfPAL, std::int32_t p);

}  // namespace quorvix
