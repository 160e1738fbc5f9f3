#pragma once
// One decoded line of one field, and the aligned view through which its samples are read.
#include <algorithm>
#include <array>
#include <cstdint>

#include "decode/LinePacket.h"

namespace quorvix {

using SampleSet = std::array<std::uint16_t, kSamplesPerLine>;

// A line's samples as the packet carries them: its scale byte and the 59 sample bytes, each
// XORed with its index, unpacked only when read. That keeps a record under 100 bytes (the
// unpacked sets alone would take 236), so the full line store stays small.
struct PacketSamples {
    std::uint8_t scale = 0;    // bits 0..3: offset / 256; bits 4..7: gain, 0 standing for 16
    std::uint8_t fourBit = 0;  // 1: two 4-bit sets in each byte; 0: one 8-bit set
    std::array<std::uint8_t, kSamplesPerLine> codes{};
};

// How the samples of one set come from the codes: (code AND mask) x multiplier + offset.
struct SetUnpacking {
    std::int32_t mask;
    std::int32_t multiplier;
    std::int32_t offset;
};

// The 8-bit format has no second set: it reads 0, as a set that is never written.
inline SetUnpacking setUnpacking(const PacketSamples& samples, std::int32_t set) {
    const std::int32_t gainCode = samples.scale >> 4;
    const std::int32_t gain = gainCode == 0 ? 16 : gainCode;
    const std::int32_t offset = (samples.scale & 0x0F) * 256;
    if (samples.fourBit == 0) return set == 0 ? SetUnpacking{0xFF, gain, offset} : SetUnpacking{0, 0, 0};
    // A 4-bit sample is scaled like an 8-bit one whose low four bits are zero.
    return set == 0 ? SetUnpacking{0x0F, 16 * gain, offset} : SetUnpacking{0xF0, gain, offset};
}

struct LineRecord;

// Which sample set a record reads (in which record) and the step correction d:
// view index k reads sample k + d. An index that addresses no sample (0 with d = -1,
// 58 with d = +1) reads the nearest sample of the set, so nothing reads past the set.
struct SampleView {
    const LineRecord* record = nullptr;
    std::int32_t set = 0;  // 0: samples, 1: samples2
    std::int32_t shift = 0;

    std::uint16_t at(std::int32_t k) const;
};

struct LineRecord {
    // header: written by decodeLinePacket, copied by copyLineHeader
    std::uint8_t vSwitch = 0;
    std::uint8_t packetBit3 = 0;
    std::uint8_t samplePosition = 0;
    std::uint8_t hasBurst = 0;
    std::int16_t burstPhase = 0;
    std::int32_t row = 0;
    // alignment: written by alignLine / rebaseSamples
    std::int16_t hOffset = 0;
    std::int16_t startPhase = 0;
    SampleView samplePtr{};
    // samples, as the packet carried them
    PacketSamples packed{};

    // Sample i (0..58) of set 0 (`samples`) or set 1 (`samples2`), ADC units.
    std::uint16_t sample(std::int32_t set, std::int32_t i) const {
        const SetUnpacking unpack = setUnpacking(packed, set);
        const std::int32_t code = packed.codes[static_cast<std::size_t>(i)];
        return static_cast<std::uint16_t>((code & unpack.mask) * unpack.multiplier + unpack.offset);
    }
    SampleSet samples() const { return unpacked(0); }
    SampleSet samples2() const { return unpacked(1); }

private:
    SampleSet unpacked(std::int32_t set) const {
        SampleSet values{};
        for (std::int32_t i = 0; i < kSamplesPerLine; ++i) values[static_cast<std::size_t>(i)] = sample(set, i);
        return values;
    }
};

inline std::uint16_t SampleView::at(std::int32_t k) const {
    return record->sample(set, std::clamp(k + shift, 0, kSamplesPerLine - 1));
}

// The four lines of one colour solve.
using FourLines = std::array<const LineRecord*, 4>;

// View sample k of an aligned record (low 16 bits of k are used).
inline std::uint16_t viewSample(const LineRecord& r, std::int32_t k) {
    return r.samplePtr.at(static_cast<std::int16_t>(k));
}

}  // namespace quorvix
