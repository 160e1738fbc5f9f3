#include "sim/PacketEncoder.h"

#include <algorithm>
#include <cmath>

namespace quorvix {

namespace {

constexpr int kFullScale = 8191;

int roundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// round((v - O) / step) = floor((2 (v - O) + step) / (2 step)) for 0 <= v - O < 4096, by a
// multiply with the rounded-up reciprocal of 2 step: exact while numerator x divisor < 2^32.
struct CodeRounder {
    std::uint64_t reciprocal;
    int offset;
    int step;
    int maxCode;

    CodeRounder(int offset, int step, int maxCode)
        : reciprocal((std::uint64_t{1} << 32) / static_cast<std::uint64_t>(2 * step) + 1),
          offset(offset), step(step), maxCode(maxCode) {}

    int operator()(int value) const {
        const auto numerator = static_cast<std::uint64_t>(2 * (value - offset) + step);
        return std::min(static_cast<int>((numerator * reciprocal) >> 32), maxCode);
    }
};

}  // namespace

std::uint16_t encodeBurstWord(double x, double y) {
    const double ax = std::abs(x);
    const double ay = std::abs(y);
    int magnitude = 0;
    int selector = 0;
    if (ay <= ax) {
        magnitude = ax > 0.0 ? roundHalfUp(kFullScale * ay / ax) : 0;
    } else {
        magnitude = roundHalfUp(kFullScale * ax / ay);
        selector = magnitude == kFullScale ? 0 : 1;
    }
    return static_cast<std::uint16_t>(magnitude | selector << 13 | (x < 0.0 ? 1 : 0) << 14 | (y < 0.0 ? 1 : 0) << 15);
}

SampleScale chooseScale(int low, int high, int span) {
    SampleScale scale;
    scale.offset = std::min(3840, low / 256 * 256);  // low >= 0: the division floors
    scale.gain = 16;
    for (int g = 1; g <= 16; ++g)
        if (scale.offset + span * g >= high) {
            scale.gain = g;
            break;
        }
    return scale;
}

void encodeLinePacket(std::uint8_t flags, std::uint16_t burstWord, std::span<const std::int32_t, 59> first,
                      std::span<const std::int32_t> second, PacketBytes out) {
    const bool fourBit = !second.empty();
    // Plain loops over whole sets, which the compiler turns into vector steps.
    int mn = first[0];
    int mx = first[0];
    for (const int v : first) {
        mn = std::min(mn, v);
        mx = std::max(mx, v);
    }
    if (fourBit) {
        for (const int v : second) {
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
    }
    const SampleScale scale = chooseScale(mn, mx, fourBit ? 240 : 255);

    std::fill(out.begin(), out.end(), std::uint8_t{0});
    out[0] = flags;
    out[1] = scale.byte();
    out[2] = static_cast<std::uint8_t>(burstWord & 0xFF);
    out[3] = static_cast<std::uint8_t>(burstWord >> 8);
    const CodeRounder code(scale.offset, fourBit ? 16 * scale.gain : scale.gain, fourBit ? 15 : 255);
    if (fourBit) {
        for (std::size_t i = 0; i < 59; ++i) {
            out[4 + i] = static_cast<std::uint8_t>((code(first[i]) | code(second[i]) << 4) ^ static_cast<int>(i));
        }
    } else {
        for (std::size_t i = 0; i < 59; ++i) out[4 + i] = static_cast<std::uint8_t>(code(first[i]) ^ static_cast<int>(i));
    }
}

void encodeStatusPacket(std::uint8_t flags, const DeviceStatus& status, PacketBytes out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    out[0] = flags;
    out[2] = 0xFF;
    out[3] = 0xFF;
    writeStatusBlock(status, out);
}

}  // namespace quorvix
