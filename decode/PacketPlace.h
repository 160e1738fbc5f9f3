#pragma once
// Where a valid packet lies in the stream, with the values of its field's status block that
// decoding and drawing it read: the transfer loop hands it over with the packet.
#include <cstdint>

#include "decode/DeviceStatus.h"
#include "decode/LineStore.h"

namespace quorvix {

struct PacketPlace {
    std::int32_t slot = 0;         // line store slot: bits 0..8 of the field number
    std::int32_t lineInField = 0;  // index of the valid packet within its field (0: the field start)
    // Of the status block of the packet's field (the latest field start).
    std::uint8_t samplePosition = 0;
    std::int32_t linePeriodOffset = 0;
    std::int32_t refBlank = 0;
    // Stream time of the field's start packet, in packet slots (16384 a second, idle ones
    // included): buffers before it x 1024 plus its place in its buffer.
    std::uint64_t fieldStartSlot = 0;
};

// Line `lineInField` of the field whose status block is `status` and whose start packet lies
// at stream slot `fieldStartSlot`.
inline PacketPlace placeInField(const DeviceStatus& status, std::int32_t lineInField, std::uint64_t fieldStartSlot) {
    return PacketPlace{LineStore::wrapSlot(status.fieldNumber), lineInField, status.samplePosition,
                       status.linePeriodOffset, status.refBlankNow(), fieldStartSlot};
}

}  // namespace quorvix
