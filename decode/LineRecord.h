#pragma once
// One decoded line of one field, and the aligned view through which its samples are read.
#include <algorithm>
#include <array>
#include <cstdint>

#include "decode/LinePacket.h"

namespace quorvix {

using SampleSet = std::array<std::uint16_t, kSamplesPerLine>;

// Which sample set a record reads (in which record) and the step correction d:
// view index k reads sample k + d. An index that addresses no sample (0 with d = -1,
// 58 with d = +1) reads the nearest sample of the set, so nothing reads past the set.
struct SampleView {
    const SampleSet* set = nullptr;
    std::int32_t shift = 0;

    std::uint16_t at(std::int32_t k) const {
        return (*set)[static_cast<std::size_t>(std::clamp(k + shift, 0, kSamplesPerLine - 1))];
    }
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
    // samples, ADC units
    SampleSet samples{};
    SampleSet samples2{};
};

// View sample k of an aligned record (low 16 bits of k are used).
inline std::uint16_t viewSample(const LineRecord& r, std::int32_t k) {
    return r.samplePtr.at(static_cast<std::int16_t>(k));
}

}  // namespace quorvix
