#pragma once
// The line decoder's state: phase tracker, line store and sine table, and decodeLinePacket.
#include <cstdint>

#include "decode/LinePacket.h"
#include "decode/LineStore.h"
#include "decode/PacketPlace.h"
#include "decode/PhaseTracker.h"
#include "decode/SineTable.h"

namespace quorvix {

struct LineDecoder {
    explicit LineDecoder(std::int32_t secondSetOffset) : secondSetOffset(secondSetOffset) {}

    std::int32_t secondSetOffset;  // 0: 8-bit samples; otherwise two 4-bit sets
    PhaseTracker tracker;
    LineStore store;
    SineTable sine;

    double dfPAL() const { return tracker.dfPAL(); }
};

// Builds the sine table (once), runs the phase tracker, stores the line at the packet's place
// (slot, lineInField). Returns false only when the line store cannot be allocated; the run
// must then end.
bool decodeLinePacket(LineDecoder& decoder, LinePacket packet, const PacketPlace& place);

}  // namespace quorvix
