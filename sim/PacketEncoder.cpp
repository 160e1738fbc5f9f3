#include "sim/PacketEncoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/LanePath.h"
#include "base/TargetRegion.h"
#include "base/Vectors.h"

namespace quorvix {

namespace {

constexpr int kFullScale = 8191;

int roundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Eight ADC values or codes side by side (base/Vectors.h). Such values pass only between
// always-inlined functions of this file, so the note that they would pass differently in a
// call does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

[[gnu::always_inline]] inline Ints8 load8(const std::int32_t* values) {
    Ints8 v;
    std::memcpy(&v, values, sizeof v);
    return v;
}

// Sample i of a set in the lane groups 0, 8, ..., 48 and, for the last three, one more group
// from 51 (overlapping the one before: every lane of a group is a real sample).
constexpr std::array<std::size_t, 8> kGroups = {0, 8, 16, 24, 32, 40, 48, 51};

[[gnu::always_inline]] inline void widenRange(std::span<const std::int32_t> values, Ints8& low, Ints8& high) {
    for (const std::size_t g : kGroups) {
        const Ints8 v = load8(values.data() + g);
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
}

// round((v - O) / step) = floor(n / d) for n = 2 (v - O) + step and d = 2 step, by a multiply
// with the rounded-up reciprocal m = floor(2^k / d) + 1 and a shift by k. With n < 2^14
// (0 <= v - O < 4096, step <= 256) and 2^k >= 2^14 d, n (m d - 2^k) < 2^k keeps the quotient
// below the next whole number, and n m < 2^29 fits the 32-bit lanes.
struct CodeRounder {
    std::int32_t offset;
    std::int32_t step;
    std::int32_t maxCode;
    int shift;
    std::int32_t reciprocal;

    static int shiftFor(int divisor) {
        int k = 14;
        while ((1 << (k - 14)) < divisor) ++k;
        return k;
    }
    CodeRounder(int offset, int step, int maxCode)
        : offset(offset), step(step), maxCode(maxCode), shift(shiftFor(2 * step)),
          reciprocal(((1 << shift) / (2 * step)) + 1) {}

    [[gnu::always_inline]] Ints8 operator()(const Ints8& value) const {
        const Ints8 code = ((2 * (value - offset) + step) * reciprocal) >> shift;
        return code < maxCode ? code : maxCode;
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

namespace {

// The sample bytes 4..62 of a line packet and its scale (see encodeLinePacket).
[[gnu::always_inline]] inline SampleScale encodeSamplesOn(std::span<const std::int32_t, 59> first,
                                                          std::span<const std::int32_t> second, PacketBytes out) {
    const bool fourBit = !second.empty();
    Ints8 low = load8(first.data());
    Ints8 high = low;
    widenRange(first, low, high);
    if (fourBit) widenRange(second, low, high);
    int mn = low[0];
    int mx = high[0];
    for (int k = 1; k < 8; ++k) {
        mn = std::min(mn, low[k]);
        mx = std::max(mx, high[k]);
    }
    const SampleScale scale = chooseScale(mn, mx, fourBit ? 240 : 255);
    const CodeRounder code(scale.offset, fourBit ? 16 * scale.gain : scale.gain, fourBit ? 15 : 255);
    for (const std::size_t g : kGroups) {
        Ints8 bytes = code(load8(first.data() + g));
        if (fourBit) bytes |= code(load8(second.data() + g)) << 4;
        const auto index = static_cast<std::int32_t>(g);
        bytes ^= Ints8{index, index + 1, index + 2, index + 3, index + 4, index + 5, index + 6, index + 7};
        // The low byte of each lane (little-endian lanes).
        const auto laneBytes = std::bit_cast<Bytes32>(bytes);
        const Bytes8 packed = __builtin_shufflevector(laneBytes, laneBytes, 0, 4, 8, 12, 16, 20, 24, 28);
        std::memcpy(out.data() + 4 + g, &packed, sizeof packed);
    }
    return scale;
}

// The same compiled for the 256-bit vector unit, and for any processor.
#if defined(QUORVIX_AVX2_PATH)
QUORVIX_TARGET_AVX2_BEGIN
SampleScale encodeSamplesAvx2(std::span<const std::int32_t, 59> first, std::span<const std::int32_t> second,
                              PacketBytes out) {
    return encodeSamplesOn(first, second, out);
}
QUORVIX_TARGET_END
#endif
SampleScale encodeSamplesPlain(std::span<const std::int32_t, 59> first, std::span<const std::int32_t> second,
                               PacketBytes out) {
    return encodeSamplesOn(first, second, out);
}

}  // namespace

void encodeLinePacket(std::uint8_t flags, std::uint16_t burstWord, std::span<const std::int32_t, 59> first,
                      std::span<const std::int32_t> second, PacketBytes out) {
#if defined(QUORVIX_AVX2_PATH)
    // The AVX2 compilation on the AVX-512 path too, as the filter's.
    const SampleScale scale = chosenLanePath() != LanePath::Plain ? encodeSamplesAvx2(first, second, out)
                                                                 : encodeSamplesPlain(first, second, out);
#else
    const SampleScale scale = encodeSamplesPlain(first, second, out);
#endif
    out[0] = flags;
    out[1] = scale.byte();
    out[2] = static_cast<std::uint8_t>(burstWord & 0xFF);
    out[3] = static_cast<std::uint8_t>(burstWord >> 8);
    out[63] = 0;
}

void encodeStatusPacket(std::uint8_t flags, const DeviceStatus& status, PacketBytes out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    out[0] = flags;
    out[2] = 0xFF;
    out[3] = 0xFF;
    writeStatusBlock(status, out);
}

}  // namespace quorvix
