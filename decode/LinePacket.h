#pragma once
// One 64-byte unit of the grabber's bulk stream: a video line or an idle filler.
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvix {

inline constexpr std::size_t kPacketBytes = 64;
inline constexpr int kSamplesPerLine = 59;

inline constexpr std::uint8_t kFlagValid = 0x01;       // clear: idle packet
inline constexpr std::uint8_t kFlagFieldStart = 0x02;  // line 0 of a field, carries the status block
inline constexpr std::uint8_t kFlagPeriodStep = 0x04;  // set: +1, clear: -1 position unit
inline constexpr std::uint8_t kFlagBit3 = 0x08;        // carried into the record, read by nobody

inline constexpr std::uint16_t kNoBurst = 0xFFFF;

// A view of one packet inside a receive buffer; valid as long as the buffer is.
struct LinePacket {
    std::span<const std::uint8_t, kPacketBytes> bytes;

    std::uint8_t flags() const { return bytes[0]; }
    std::uint8_t scale() const { return bytes[1]; }
    std::uint16_t burstWord() const {
        return static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    }
    // The 59 sample bytes (bytes 4..62), each still XORed with its index.
    std::span<const std::uint8_t, kSamplesPerLine> sampleBytes() const { return bytes.subspan<4, kSamplesPerLine>(); }
};

}  // namespace quorvix
