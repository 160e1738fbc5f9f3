#pragma once
// The device's status block (bytes 0..59 of the latest field-start packet): written by the
// transfer loop, read by the decoder and the renderers (mode 6 workers read refBlank from
// other threads).
#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "decode/LinePacket.h"

namespace quorvix {

inline constexpr std::size_t kStatusBytes = 60;

// The status block's words, as the decoder keeps them and as the virtual grabber sends them.
struct DeviceStatus {
    std::array<std::uint8_t, kStatusBytes> bytes{};  // the raw copy, all zero until the first field start
    std::int32_t fieldNumber = 0;                     // bits 0..8: line store slot
    std::uint8_t samplePosition = 0;                  // position units within one sample step
    std::int32_t overrunCount = 0;
    std::int32_t hsyncMin = 0;
    std::int32_t hsyncThreshold = 0;
    std::int32_t linePeriodOffset = 0;
    std::atomic<std::int32_t> refBlank{0};            // read whole by the mode 6 workers
    std::int32_t burstPower = 0;

    // Copies bytes 0..59 of a field-start packet and decodes the words (little-endian).
    void update(LinePacket packet);
    std::int32_t refBlankNow() const { return refBlank.load(std::memory_order_relaxed); }
};

// The other way: writes the words of `status` into the status block of a field-start packet
// (`bytes` is not read). The bytes between the words are left as they are.
void writeStatusBlock(const DeviceStatus& status, std::span<std::uint8_t, kPacketBytes> packet);

}  // namespace quorvix
