#pragma once
// The bytes the device sends: the burst word, the per-line gain and offset with the sample
// codes in either sample format, and the field-start status block.
#include <cstdint>
#include <span>

#include "decode/DeviceStatus.h"
#include "decode/LinePacket.h"

namespace quorvix {

using PacketBytes = std::span<std::uint8_t, kPacketBytes>;

// The direction of the burst phasor (x, y) as the 16-bit burst word: the smaller component
// as a 13-bit ratio to the larger (sent as 8191), a selector and the two signs. A full
// ratio is always sent with selector 0, so a measurement never reads 0xFFFF.
std::uint16_t encodeBurstWord(double x, double y);

// Per-line gain G (1..16) and offset O (multiple of 256, at most 3840) covering [low, high]
// with `span` codes (255 for 8-bit samples, 240 = 15 x 16 for 4-bit ones).
struct SampleScale {
    int gain = 16;
    int offset = 0;
    std::uint8_t byte() const { return static_cast<std::uint8_t>(((gain & 15) << 4) | (offset >> 8)); }
};
SampleScale chooseScale(int low, int high, int span);

// A line packet (line 1 and on). `second` is empty in the 8-bit format; otherwise it holds
// the second set's ADC values. `first` and `second` are ADC values 0..4095.
void encodeLinePacket(std::uint8_t flags, std::uint16_t burstWord, std::span<const std::int32_t, 59> first,
                      std::span<const std::int32_t> second, PacketBytes out);

// The field-start packet (line 0): flags, no burst, the status block; nothing XORed, all
// other bytes 0.
void encodeStatusPacket(std::uint8_t flags, const DeviceStatus& status, PacketBytes out);

}  // namespace quorvix
