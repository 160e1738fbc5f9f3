#pragma once
// The transfer loop's counters of the stream: the latest status block, the place of the packet
// now being handled, and the count of valid packets (mode 6's workers read it, and the status
// block's refBlank, from other threads while the loop writes them).
#include <atomic>
#include <cstdint>

#include "decode/DeviceStatus.h"
#include "decode/LinePacket.h"
#include "decode/PacketPlace.h"

namespace quorvix {

struct StreamState {
    DeviceStatus status;
    // What the sink gets with the packet: lineInField counts every valid packet, the slot and
    // status values are taken at each field start (the only time they change), so that handing
    // the place over costs nothing per packet.
    PacketPlace place;
    std::atomic<std::int32_t> packetCount{0};  // valid packets since start
    // Stream time in packet slots, idle ones included (16384 a second, as --duration counts
    // it): the slots of every buffer scanned whole. The latest field start's is in `place`.
    std::uint64_t scannedSlots = 0;

    std::int32_t packetCountNow() const { return packetCount.load(std::memory_order_relaxed); }
    // A field-start packet at stream slot `slot`: its status block becomes the field's, and it
    // is line 0.
    void startField(LinePacket packet, std::uint64_t slot) {
        status.update(packet);
        place = placeInField(status, 0, slot);
    }
};

}  // namespace quorvix
