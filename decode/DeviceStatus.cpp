#include "decode/DeviceStatus.h"

#include <algorithm>

#include "base/LittleEndian.h"

namespace quorvix {

namespace {

std::int32_t readInt32(const std::array<std::uint8_t, kStatusBytes>& bytes, std::size_t offset) {
    return static_cast<std::int32_t>(getLittleEndian32(bytes.data() + offset));
}

}  // namespace

void DeviceStatus::update(LinePacket packet) {
    std::copy_n(packet.bytes.begin(), kStatusBytes, bytes.begin());
    using At = StatusOffsets;
    fieldNumber = readInt32(bytes, At::fieldNumber);
    samplePosition = bytes[At::samplePosition];
    overrunCount = readInt32(bytes, At::overrunCount);
    hsyncMin = readInt32(bytes, At::hsyncMin);
    hsyncThreshold = readInt32(bytes, At::hsyncThreshold);
    linePeriodOffset = readInt32(bytes, At::linePeriodOffset);
    refBlank.store(readInt32(bytes, At::refBlank), std::memory_order_relaxed);
    burstPower = readInt32(bytes, At::burstPower);
}

}  // namespace quorvix
