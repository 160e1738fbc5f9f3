#pragma once
// Line records with chosen samples, held as a packet carries them (scale byte and codes).
#include <cstdint>

#include <gtest/gtest.h>

#include "decode/LineRecord.h"

namespace quorvix::test {

// Every sample of the first set `value` (0..4095), in the 8-bit format: the offset is
// value rounded down to a multiple of 256, the gain 1.
inline void fillSamples(LineRecord& r, std::uint16_t value) {
    ASSERT_LT(value, 4096);
    r.packed.fourBit = 0;
    r.packed.scale = static_cast<std::uint8_t>(0x10 | (value >> 8));
    r.packed.codes.fill(static_cast<std::uint8_t>(value & 0xFF));
}

// Sample i of the first set `value`, which the record's scale must be able to carry.
inline void setSample(LineRecord& r, std::int32_t i, std::uint16_t value) {
    const SetUnpacking unpack = setUnpacking(r.packed, 0);
    const std::int32_t steps = value - unpack.offset;
    ASSERT_TRUE(steps >= 0 && steps % unpack.multiplier == 0 && steps / unpack.multiplier <= unpack.mask) << value;
    r.packed.codes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(steps / unpack.multiplier);
}

}  // namespace quorvix::test
