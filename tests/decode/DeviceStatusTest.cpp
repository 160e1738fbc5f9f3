// The status block of a field-start packet: decoding its little-endian words, and the
// device's side, which writes them where the decoder reads them.
#include "decode/DeviceStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace quorvix {
namespace {

using PacketBytes = std::array<std::uint8_t, kPacketBytes>;

LinePacket view(const PacketBytes& bytes) { return LinePacket{std::span<const std::uint8_t, kPacketBytes>(bytes)}; }

void putInt32(PacketBytes& bytes, std::size_t offset, std::int32_t value) {
    const auto word = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
}

TEST(DeviceStatus, DecodesTheLittleEndianWords) {
    PacketBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    putInt32(bytes, 8, -123456789);
    bytes[12] = 29;
    putInt32(bytes, 16, 77);
    putInt32(bytes, 28, 744);
    putInt32(bytes, 32, 1117);
    putInt32(bytes, 36, -1);
    putInt32(bytes, 44, 1489);
    putInt32(bytes, 48, 467046);
    DeviceStatus status;
    status.update(view(bytes));
    EXPECT_EQ(status.fieldNumber, -123456789);
    EXPECT_EQ(status.samplePosition, 29);
    EXPECT_EQ(status.overrunCount, 77);
    EXPECT_EQ(status.hsyncMin, 744);
    EXPECT_EQ(status.hsyncThreshold, 1117);
    EXPECT_EQ(status.linePeriodOffset, -1);
    EXPECT_EQ(status.refBlankNow(), 1489);
    EXPECT_EQ(status.burstPower, 467046);
    EXPECT_TRUE(std::equal(status.bytes.begin(), status.bytes.end(), bytes.begin()));
    EXPECT_EQ(status.bytes.size(), 60u);  // bytes 60..63 are not part of the status
}

struct Words {
    std::int32_t fieldNumber;
    std::uint8_t samplePosition;
    std::int32_t overrunCount, hsyncMin, hsyncThreshold, linePeriodOffset, refBlank, burstPower;
};

void set(DeviceStatus& status, const Words& w) {
    status.fieldNumber = w.fieldNumber;
    status.samplePosition = w.samplePosition;
    status.overrunCount = w.overrunCount;
    status.hsyncMin = w.hsyncMin;
    status.hsyncThreshold = w.hsyncThreshold;
    status.linePeriodOffset = w.linePeriodOffset;
    status.refBlank.store(w.refBlank);
    status.burstPower = w.burstPower;
}

// Every word comes back as it was written, so no two words share a byte; and the bytes the
// block leaves free (flags, scale, burst word, the gaps, 52..63) keep what they held.
TEST(DeviceStatus, WhatTheDeviceWritesTheDecoderReadsBack) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const Words cases[] = {
        {0, 0, 0, 744, 1117, 0, 1489, 467046},  // the virtual grabber's nominal levels
        {-123456789, 255, kMax, kMin, 0x11223344, -1, 0x55667788, -2},
        {kMin, 31, -1, kMax, kMin, kMax, kMin, kMax},
    };
    for (const Words& w : cases) {
        DeviceStatus sent;
        set(sent, w);
        PacketBytes packet;
        packet.fill(0xA5);
        writeStatusBlock(sent, packet);
        DeviceStatus got;
        got.update(view(packet));
        EXPECT_EQ(got.fieldNumber, w.fieldNumber);
        EXPECT_EQ(got.samplePosition, w.samplePosition);
        EXPECT_EQ(got.overrunCount, w.overrunCount);
        EXPECT_EQ(got.hsyncMin, w.hsyncMin);
        EXPECT_EQ(got.hsyncThreshold, w.hsyncThreshold);
        EXPECT_EQ(got.linePeriodOffset, w.linePeriodOffset);
        EXPECT_EQ(got.refBlankNow(), w.refBlank);
        EXPECT_EQ(got.burstPower, w.burstPower);
        for (const auto& [first, last] : {std::pair{0, 7}, {13, 15}, {20, 27}, {40, 43}, {52, 63}})
            for (int i = first; i <= last; ++i) EXPECT_EQ(packet[static_cast<std::size_t>(i)], 0xA5) << "byte " << i;
    }
}

}  // namespace
}  // namespace quorvix
