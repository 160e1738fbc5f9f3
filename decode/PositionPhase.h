#pragma once
// The subcarrier phase of a sample position, corrected by the frequency error.
#include <cstdint>

#include "decode/Subcarrier.h"

namespace quorvix {

// Phase units of position p + 120 (position units): evaluated strictly left to right in
// double and truncated toward zero. The tracker bounds dfPAL far below the point where
// the result could leave 32 bits.
inline std::int32_t positionPhase(double dfPAL, std::int32_t p) {
    const double phase = (dfPAL * 1e-6 + 1.0) * static_cast<double>(p + 120) * kSubcarrierHz * kPhasePerHzPosition;
    return static_cast<std::int32_t>(phase);
}

}  // namespace quorvix
