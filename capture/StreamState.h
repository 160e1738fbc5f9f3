#pragma once
// The transfer loop's counters of the stream: the latest status block, the index of the packet
// now being handled within its field, and the count of valid packets (mode 6's workers read
// it, and the status block's refBlank, from other threads while the loop writes them).
#include <atomic>
#include <cstdint>

#include "decode/DeviceStatus.h"
#include "decode/PacketPlace.h"

namespace quorvix {

struct StreamState {
    DeviceStatus status;
    std::int32_t lineInField = 0;              // index of the valid packet within its field
    std::atomic<std::int32_t> packetCount{0};  // valid packets since start

    std::int32_t packetCountNow() const { return packetCount.load(std::memory_order_relaxed); }
    // The place the sink gets with the packet now being handled.
    PacketPlace place() const { return placeInField(status, lineInField); }
};

}  // namespace quorvix
