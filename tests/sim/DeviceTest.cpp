// The device's protocol, sample formats, link slots and impairments, read from its bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/PacketEncoder.h"
#include "tests/sim/SimStream.h"

namespace quorvix {
namespace {

using test::burstWordOf;
using test::int32At;

VirtualDevice makeDevice(const SimOptions& options = {}) {
    std::string error;
    return VirtualDevice(options, *loadScene(options.scene, error));
}

bool isFieldStart(const test::Packet& p) { return (p[0] & kFlagFieldStart) != 0; }

// Number of valid packets in each field of a run (fields cut at the field-start packets).
std::vector<int> fieldLengths(const test::Slots& slots) {
    std::vector<int> lengths;
    for (const auto& p : slots.packets) {
        if (isFieldStart(p)) lengths.push_back(0);
        if (!lengths.empty()) ++lengths.back();
    }
    return lengths;
}

TEST(DeviceProtocol, StreamsOnlyAfterTheSettingsTransfer) {
    VirtualDevice device = makeDevice();
    std::vector<std::uint8_t> buffer(64 * 16, 0xAA);
    EXPECT_EQ(device.fillSlots(buffer), 0u);
    EXPECT_FALSE(device.streaming());

    const auto settings = test::settingsFor(0);
    const std::span<const std::uint8_t> good(settings);
    EXPECT_FALSE(device.control(0x21, 124, 77, 88, good));
    EXPECT_FALSE(device.control(0x21, 123, 78, 88, good));
    EXPECT_FALSE(device.control(0x21, 123, 77, 89, good));
    EXPECT_FALSE(device.control(0x41, 123, 77, 88, good));
    EXPECT_FALSE(device.control(0x21, 123, 77, 88, good.first(23)));
    EXPECT_FALSE(device.streaming());

    EXPECT_TRUE(device.control(0x21, 123, 77, 88, good));
    EXPECT_TRUE(device.streaming());
    EXPECT_EQ(device.settings(), captureSettingsFor(0));
    EXPECT_EQ(device.fillSlots(buffer), 16u);
}

TEST(DeviceProtocol, NewSettingsTakeEffectAtTheNextFieldStart) {
    VirtualDevice device = makeDevice();
    ASSERT_TRUE(test::startStream(device, 0));
    test::readSlots(device, 100);  // inside field 0
    ASSERT_TRUE(test::startStream(device, 4));
    const test::Slots slots = test::readSlots(device, 700);
    std::vector<test::Packet> starts;
    for (const auto& p : slots.packets)
        if (isFieldStart(p)) starts.push_back(p);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(int32At(starts[0], 8), 1);
    EXPECT_EQ(starts[0][12], 2);  // mode 4's position for field 1; mode 0 would send 0
}

TEST(DeviceFields, LengthsNumbersAndIdleShare) {
    SimOptions options;
    options.firstField = 500;
    VirtualDevice device = makeDevice(options);
    ASSERT_TRUE(test::startStream(device, 0));
    const test::Slots slots = test::readSlots(device, 16384);  // one second
    std::int32_t expectedField = 500;
    for (const auto& p : slots.packets) {
        if (isFieldStart(p)) {
            EXPECT_EQ(int32At(p, 8), expectedField++);
        }
    }
    const auto lengths = fieldLengths(slots);
    ASSERT_GE(lengths.size(), 49u);
    for (std::size_t f = 0; f + 1 < lengths.size(); ++f) EXPECT_EQ(lengths[f], f % 2 == 0 ? 313 : 312) << "field " << f;
    // 15625 lines a second in 16384 slots: about 759 idle, 4.6 %.
    EXPECT_NEAR(static_cast<double>(slots.idleSlots.size()), 759.0, 3.0);
}

TEST(DeviceTimebase, LinePeriodOffsetFollowsEps) {
    for (const auto& [eps, offset] : {std::pair{0.0, 0}, {200.0, 0}, {300.0, -1}, {-300.0, 1}}) {
        SimOptions options;
        options.eps = eps;
        VirtualDevice device = makeDevice(options);
        ASSERT_TRUE(test::startStream(device, 0));
        const test::Slots slots = test::readSlots(device, 4);
        EXPECT_EQ(int32At(slots.packets.at(0), 36), offset) << "eps " << eps;
    }
}

struct FormatCase {
    int mode;
    int maxError;  // per sample, ADC units, at the gain of the line
};

class DeviceFormat : public ::testing::TestWithParam<FormatCase> {};

// A blank line (the vertical interval) is 1489 everywhere: both formats must rebuild it.
TEST_P(DeviceFormat, BlankLineRebuildsTheBlankLevel) {
    VirtualDevice device = makeDevice();
    ASSERT_TRUE(test::startStream(device, GetParam().mode));
    const test::Slots slots = test::readSlots(device, 30);
    const test::Packet& p = slots.packets.at(10);
    const int gain = (p[1] >> 4) == 0 ? 16 : p[1] >> 4;
    const int offset = (p[1] & 15) * 256;
    const bool fourBit = GetParam().mode == 2 || GetParam().mode == 3 || GetParam().mode == 5;
    for (int i = 0; i < 59; ++i) {
        const int k = p[4 + static_cast<std::size_t>(i)] ^ i;
        const int first = fourBit ? (k & 0x0F) * 16 * gain + offset : k * gain + offset;
        EXPECT_LE(std::abs(first - 1489), GetParam().maxError) << "sample " << i;
        if (fourBit) {
            EXPECT_LE(std::abs((k & 0xF0) * gain + offset - 1489), GetParam().maxError) << "sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DeviceFormat, ::testing::Values(FormatCase{0, 0}, FormatCase{2, 8}, FormatCase{5, 8}));

struct ScaleCase {
    int low, high, span;
    int gain, offset;
};

class SampleScaleChoice : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(SampleScaleChoice, SmallestGainCoveringTheLine) {
    const ScaleCase c = GetParam();
    const SampleScale scale = chooseScale(c.low, c.high, c.span);
    EXPECT_EQ(scale.gain, c.gain);
    EXPECT_EQ(scale.offset, c.offset);
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleScaleChoice,
                         ::testing::Values(ScaleCase{1488, 3235, 255, 8, 1280}, ScaleCase{1489, 1489, 255, 1, 1280},
                                           ScaleCase{0, 4095, 255, 16, 0}, ScaleCase{4000, 4095, 255, 1, 3840},
                                           ScaleCase{1280, 1280 + 240 * 3, 240, 3, 1280},
                                           ScaleCase{1280, 1280 + 240 * 3 + 1, 240, 4, 1280}));

TEST(SampleCodes, RoundTripWithinHalfAStep) {
    std::array<std::int32_t, 59> first{}, second{};
    for (int i = 0; i < 59; ++i) {
        first[static_cast<std::size_t>(i)] = 700 + 53 * i;
        second[static_cast<std::size_t>(i)] = 3900 - 47 * i;
    }
    std::array<std::uint8_t, 64> bytes{};
    encodeLinePacket(0x01, 0x1234, first, {}, bytes);
    int gain = bytes[1] >> 4 == 0 ? 16 : bytes[1] >> 4, offset = (bytes[1] & 15) * 256;
    for (int i = 0; i < 59; ++i)
        EXPECT_LE(std::abs((bytes[4 + static_cast<std::size_t>(i)] ^ i) * gain + offset - first[static_cast<std::size_t>(i)]),
                  gain / 2);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 0x1234);

    encodeLinePacket(0x01, 0x1234, first, second, bytes);
    gain = bytes[1] >> 4 == 0 ? 16 : bytes[1] >> 4;
    offset = (bytes[1] & 15) * 256;
    for (int i = 0; i < 59; ++i) {
        const int k = bytes[4 + static_cast<std::size_t>(i)] ^ i;
        EXPECT_LE(std::abs((k & 0x0F) * 16 * gain + offset - first[static_cast<std::size_t>(i)]), 8 * gain);
        EXPECT_LE(std::abs((k & 0xF0) * gain + offset - second[static_cast<std::size_t>(i)]), 8 * gain);
    }
}

// Every value a line's scale covers, at every gain and at offsets from 0 to the highest, in
// both formats: its code is the nearest step above the offset (halves round up), at most the
// top code; the other set of a 4-bit packet codes alongside it unchanged.
TEST(SampleCodes, EveryValueCodesToTheNearestStep) {
    for (const bool fourBit : {false, true}) {
        const int span = fourBit ? 240 : 255;
        const int step = fourBit ? 16 : 1;
        const int top = fourBit ? 15 : 255;
        for (int gain = 1; gain <= 16; ++gain)
            for (const int offset : {0, 256, 1280, 3840}) {
                if (offset + span * (gain - 1) >= 4095) continue;  // a smaller gain covers all
                const int high = std::min(4095, gain == 16 ? 4095 : offset + span * gain);
                // Samples 0 and 1 fix the scale; the other 57 carry the values under test.
                for (int from = offset; from <= high; from += 57) {
                    std::array<std::int32_t, 59> first{}, second{};
                    first.fill(offset);
                    second.fill(offset);
                    first[1] = high;
                    for (int i = 2; i < 59; ++i) {
                        first[static_cast<std::size_t>(i)] = std::min(high, from + i - 2);
                        second[static_cast<std::size_t>(i)] = std::max(offset, high - (from - offset) - (i - 2));
                    }
                    std::array<std::uint8_t, 64> bytes{};
                    encodeLinePacket(0x01, 0x1234, first, fourBit ? std::span<const std::int32_t>(second)
                                                                   : std::span<const std::int32_t>(), bytes);
                    ASSERT_EQ((bytes[1] >> 4) + ((bytes[1] >> 4) == 0 ? 16 : 0), gain);
                    ASSERT_EQ((bytes[1] & 15) * 256, offset);
                    const auto expected = [&](std::int32_t v) {
                        return std::min(top, (2 * (v - offset) + step * gain) / (2 * step * gain));
                    };
                    for (int i = 0; i < 59; ++i) {
                        const auto at = static_cast<std::size_t>(i);
                        const int byte = bytes[4 + at] ^ i;
                        if (fourBit) {
                            ASSERT_EQ(byte & 15, expected(first[at])) << "value " << first[at] << " gain " << gain;
                            ASSERT_EQ(byte >> 4, expected(second[at])) << "value " << second[at] << " gain " << gain;
                        } else {
                            ASSERT_EQ(byte, expected(first[at])) << "value " << first[at] << " gain " << gain;
                        }
                    }
                    ASSERT_EQ(bytes[63], 0);
                }
            }
    }
}

TEST(BurstWords, DirectionSelectorsAndSigns) {
    EXPECT_EQ(encodeBurstWord(1.0, 0.0), 0x0000);
    EXPECT_EQ(encodeBurstWord(1.0, 1.0), 0x1FFF);    // a full ratio is sent with selector 0
    EXPECT_EQ(encodeBurstWord(-1.0, -1.0), 0xDFFF);  // never 0xFFFF
    EXPECT_EQ(encodeBurstWord(0.0, 1.0), 0x2000);
    EXPECT_EQ(encodeBurstWord(0.0, -1.0), 0xA000);
    EXPECT_EQ(encodeBurstWord(-1.0, 0.0), 0x4000);
}

TEST(DeviceImpairments, DroppedLinesMissingBurstsAndNoise) {
    SimOptions options;
    options.drop = 0.01;
    options.noburst = 0.1;
    options.noise = 4.0;
    options.seed = 5;
    VirtualDevice device = makeDevice(options);
    ASSERT_TRUE(test::startStream(device, 0));
    const test::Slots slots = test::readSlots(device, 16384);
    // Lines go on as if sent: a second still holds 50 field periods, with 1 % fewer packets.
    EXPECT_NEAR(static_cast<double>(slots.packets.size()), 15625 * 0.99, 60.0);
    int shortFields = 0;
    for (int length : fieldLengths(slots)) shortFields += length < 312;
    EXPECT_GT(shortFields, 40);

    // Lines 8 .. 15 of each field (no picture, after the burst blanking, and still so when a
    // few lines before them were dropped): bursts lost about one in ten, samples 1489 with
    // noise of 4.
    int bursts = 0, lost = 0;
    double sum = 0.0, squares = 0.0;
    int samples = 0, line = -1;
    for (const auto& p : slots.packets) {
        line = isFieldStart(p) ? 0 : line + 1;
        if (line < 8 || line > 15) continue;
        ++bursts;
        lost += burstWordOf(p) == 0xFFFF;
        const int gain = (p[1] >> 4) == 0 ? 16 : p[1] >> 4, offset = (p[1] & 15) * 256;
        for (int i = 0; i < 59; ++i) {
            const double v = (p[4 + static_cast<std::size_t>(i)] ^ i) * gain + offset - 1489.0;
            sum += v;
            squares += v * v;
            ++samples;
        }
    }
    EXPECT_NEAR(static_cast<double>(lost) / bursts, 0.1, 0.03);
    const double mean = sum / samples;
    EXPECT_NEAR(mean, 0.0, 0.2);
    EXPECT_NEAR(std::sqrt(squares / samples - mean * mean), 4.0, 0.2);
}

TEST(DeviceFifo, SlotsWithoutAReadFillTheFifoAndCountOverruns) {
    VirtualDevice device = makeDevice();
    ASSERT_TRUE(test::startStream(device, 0));
    test::readSlots(device, 1024);
    device.passSlots(8192);  // 0.5 s with no read queued: about 7812 lines, 4096 fit
    EXPECT_NEAR(device.overrunCount(), 7812 - 4096, 10);
    // The FIFO drains at the slot rate, without idle packets (it takes seconds: the lines
    // keep coming); the status blocks built after the loss report the count.
    const test::Slots drain = test::readSlots(device, 4096);
    EXPECT_TRUE(drain.idleSlots.empty());
    const std::int32_t lost = device.overrunCount();
    EXPECT_NEAR(lost, 7812 - 4096, 10);
    const test::Slots after = test::readSlots(device, 4096);
    bool reported = false;
    for (const auto& p : after.packets)
        if (isFieldStart(p)) reported = reported || int32At(p, 16) == lost;
    EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace quorvix
