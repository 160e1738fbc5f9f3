#pragma once
// The sampling position sp(mode, F) of every field: where, within one 32-unit sample step,
// the device takes the first sample of each line of field F.
#include <cstdint>

namespace quorvix {

// Modes outside 0..6 use the mode 0 schedule.
int samplePosition(std::int32_t mode, std::int64_t field);

}  // namespace quorvix
