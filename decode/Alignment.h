#pragma once
// Places stored lines against a reference line in position and subcarrier phase.
#include <cstdint>

#include "decode/LineRecord.h"

namespace quorvix {

// Writes hOffset, startPhase and samplePtr of `line`; `reference` may be `line` itself.
void alignLine(const LineRecord& reference, LineRecord& line, std::int32_t referenceSetOffset,
               std::int32_t setOffset, double dfPAL);
// Copies vSwitch, packetBit3, samplePosition, hasBurst, burstPhase and row.
void copyLineHeader(LineRecord& copy, const LineRecord& source);
// Makes an aligned copy read the same set, with the same shift, from `source`'s samples.
void rebaseSamples(LineRecord& copy, const LineRecord& source);

}  // namespace quorvix
