#include "decode/DeviceStatus.h"

#include <algorithm>

#include "decode/LittleEndian.h"

namespace quorvix {

namespace {

std::int32_t readInt32(const std::array<std::uint8_t, kStatusBytes>& bytes, std::size_t offset) {
    return static_cast<std::int32_t>(getLittleEndian32(bytes.data() + offset));
}

}  // namespace

void DeviceStatus::update(LinePacket packet) {
    std::copy_n(packet.bytes.begin(), kStatusBytes, bytes.begin());
    fieldNumber = readInt32(bytes, 8);
    samplePosition = bytes[12];
    overrunCount = readInt32(bytes, 16);
    hsyncMin = readInt32(bytes, 28);
    hsyncThreshold = readInt32(bytes, 32);
    linePeriodOffset = readInt32(bytes, 36);
    refBlank.store(readInt32(bytes, 44), std::memory_order_relaxed);
    burstPower = readInt32(bytes, 48);
}

}  // namespace quorvix
