#pragma once
// Crafted stream bytes for the capture tests: packets by their flags, cut into buffers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/Transfer.h"
#include "decode/LinePacket.h"

namespace quorvix::test {

inline constexpr std::uint8_t kIdle = 0x00;
inline constexpr std::uint8_t kLine = kFlagValid;
inline constexpr std::uint8_t kFieldStart = kFlagValid | kFlagFieldStart;

// A stream of packets, each with only its flags and an optional status block set.
class PacketStream {
public:
    PacketStream& add(std::uint8_t flags, std::size_t count = 1) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes_.resize(bytes_.size() + kPacketBytes, 0);
            bytes_[bytes_.size() - kPacketBytes] = flags;
        }
        return *this;
    }
    // A field-start packet whose status block has these words.
    PacketStream& fieldStart(std::int32_t fieldNumber, std::int32_t hsyncMin = 0, std::int32_t refBlank = 0) {
        return statusPacket(kFieldStart, fieldNumber, hsyncMin, refBlank);
    }
    // The same with the device's overrun counter at `overruns`.
    PacketStream& fieldStartWithOverruns(std::int32_t fieldNumber, std::int32_t overruns) {
        statusPacket(kFieldStart, fieldNumber, 0, 0);
        putWord(16, overruns);
        return *this;
    }
    // A packet with these flags that carries a status block.
    PacketStream& statusPacket(std::uint8_t flags, std::int32_t fieldNumber, std::int32_t hsyncMin,
                               std::int32_t refBlank) {
        add(flags);
        putWord(8, fieldNumber);
        putWord(28, hsyncMin);
        putWord(44, refBlank);
        return *this;
    }
    // A field: its start packet, then lines - 1 further valid packets.
    PacketStream& field(std::size_t lines) {
        fieldStart(0);
        return add(kLine, lines - 1);
    }
    std::size_t packets() const { return bytes_.size() / kPacketBytes; }
    // Whole buffers, the last one filled up with idle packets.
    std::vector<std::vector<std::uint8_t>> buffers() const {
        std::vector<std::vector<std::uint8_t>> out;
        for (std::size_t at = 0; at < bytes_.size(); at += kTransferBytes) {
            std::vector<std::uint8_t> buffer(kTransferBytes, 0);
            std::memcpy(buffer.data(), bytes_.data() + at, std::min(kTransferBytes, bytes_.size() - at));
            out.push_back(std::move(buffer));
        }
        return out;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void putWord(std::size_t offset, std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (std::size_t i = 0; i < 4; ++i) {
            bytes_[bytes_.size() - kPacketBytes + offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
    }
    std::vector<std::uint8_t> bytes_;
};

}  // namespace quorvix::test
