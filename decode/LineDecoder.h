#pragma once
// The line decoder's state: phase tracker, line store and sine table, and decodeLinePacket.
#include <cstdint>
#include <memory>

#include "decode/LinePacket.h"
#include "decode/LineStore.h"
#include "decode/PacketPlace.h"
#include "decode/PhaseTracker.h"
#include "decode/SineTable.h"

namespace quorvix {

struct LineDecoder {
    // A decoder ready before the stream starts: its sine table built and its line store
    // allocated, so that nothing in decoding can fail. Nothing when the line store cannot be had.
    static std::unique_ptr<LineDecoder> create(std::int32_t secondSetOffset);

    std::int32_t secondSetOffset;  // 0: 8-bit samples; otherwise two 4-bit sets
    PhaseTracker tracker;
    LineStore store;
    SineTable sine;

    double dfPAL() const { return tracker.dfPAL(); }

private:
    explicit LineDecoder(std::int32_t secondSetOffset) : secondSetOffset(secondSetOffset) {}
};

// Runs the phase tracker on the packet and stores the line at the packet's place (slot,
// lineInField); a line outside the store's 320 is tracked but not stored.
void decodeLinePacket(LineDecoder& decoder, LinePacket packet, const PacketPlace& place);

}  // namespace quorvix
