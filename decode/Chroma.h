#pragma once
// Solves four aligned lines for U and V, and removes the re-modulated colour to get luma.
#include <cstdint>

#include "decode/LineRecord.h"
#include "decode/SineTable.h"

namespace quorvix {

// Writes U and V on success, neither on failure (no burst on R0, or a guard fails).
void demodChroma(const SineTable& table, const LineRecord& R0, const LineRecord& R1, const LineRecord& R2,
                 const LineRecord& R3, std::int32_t P, std::int32_t k, double& U, double& V);
// Always writes Y.
void recoverLuma(const SineTable& table, const LineRecord& Ra, const LineRecord& Rb, std::int32_t P,
                 std::int32_t k, double U, double V, double& Y);

}  // namespace quorvix
