/*
 * Builds raw line packets byte by byte, decodes them and checks the records in the line store
 * against hand-worked values or a second calculation. The fixture gives each test its own decoder
 * and one PacketPlace, which the decode helper updates and hands to decodeLinePacket before it
 * returns the stored record. The decoder tracks phase from packet to packet, so burst results
 * depend on the order of the packets decoded before, while samples and rows follow from the single
 * packet and its place. The last suite sends random bytes through both sample formats and checks
 * ranges and step sizes.
 */
#include "decode/LineDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

namespace quorvix {
namespace {

using PacketBytes = std::array<std::uint8_t, kPacketBytes>;

// A span does not own its bytes, so the array has to stay alive while the packet is in use.
LinePacket view(const PacketBytes& bytes) { return LinePacket{std::span<const std::uint8_t, kPacketBytes>(bytes)}; }

// A line packet whose sample bytes decode (after the XOR) to `codes`.
PacketBytes linePacket(std::uint8_t flags, std::uint8_t scale, std::uint16_t burstWord, std::uint8_t code = 0) {
    PacketBytes bytes{};
    bytes[0] = flags;
    bytes[1] = scale;
    // Low byte first: the word 0x1234 puts 0x34 in byte 2 and 0x12 in byte 3.
    bytes[2] = static_cast<std::uint8_t>(burstWord & 0xFF);
    bytes[3] = static_cast<std::uint8_t>(burstWord >> 8);
    for (int i = 0; i < kSamplesPerLine; ++i) {
        // XOR undoes itself, so each sample decodes back to code: for code 0x5A, sample 3 is
        // stored as 0x59.
        bytes[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(code ^ i);
    }
    return bytes;
}

TEST(PacketPlace, CarriesTheSlotAndTheStatusValuesOfItsField) {
    DeviceStatus status;
    // The slot is the field number modulo 512, so 1061 gives 37.
    status.fieldNumber = 2 * 512 + 37;
    status.samplePosition = 29;
    status.linePeriodOffset = -1;
    status.refBlank.store(1489);
    status.hsyncMin = 744;
    const PacketPlace place = placeInField(status, 123, 987654321012u);
    EXPECT_EQ(place.slot, 37);
    EXPECT_EQ(place.lineInField, 123);
    EXPECT_EQ(place.samplePosition, 29);
    EXPECT_EQ(place.linePeriodOffset, -1);
    EXPECT_EQ(place.refBlank, 1489);
    EXPECT_EQ(place.fieldStartSlot, 987654321012u);
}

class Decoder : public testing::Test {
protected:
    // An offset of 0 selects the 8-bit format with an empty second set; FourBitDecoder passes 15
    // to get two sets.
    explicit Decoder(std::int32_t secondSetOffset = 0)
        : decoderOwner(LineDecoder::create(secondSetOffset)), decoder(*decoderOwner) {}

    // Overwrites only the slot and line of the shared place, so status values a test sets
    // beforehand still apply. The result refers into the store, so decoding the same slot and line
    // again changes it. The clamp only keeps the lookup in range: for a line outside the store it
    // returns an edge record that this packet did not fill.
    const LineRecord& decode(const PacketBytes& bytes, std::int32_t slot, std::int32_t line) {
        place.slot = slot;
        place.lineInField = line;
        decodeLinePacket(decoder, view(bytes), place);
        return decoder.store.at(slot, std::clamp(line, 0, LineStore::kLines - 1));
    }

    PacketPlace place;  // the status values of the packets' field
    // Must stay declared above the reference, because members are initialised in declaration order
    // and the reference is bound by dereferencing this pointer.
    std::unique_ptr<LineDecoder> decoderOwner;
    LineDecoder& decoder;
};

class FourBitDecoder : public Decoder {
protected:
    FourBitDecoder() : Decoder(15) {}
};

TEST_F(Decoder, IsMadeWithTheTableBuiltAndAZeroedStore) {
    ASSERT_TRUE(decoder.store.allocated());
    EXPECT_TRUE(decoder.sine.filled);
    decode(linePacket(0x01, 0x00, 0x0000), 3, 5);
    const LineRecord* block = &decoder.store.at(0, 0);
    // every other record is zero bytes
    for (std::int32_t slot : {0, 3, 511}) {
        for (std::int32_t line : {0, 4, 6, 319}) {
            const LineRecord& r = decoder.store.at(slot, line);
            EXPECT_EQ(r.samples(), SampleSet{});
            EXPECT_EQ(r.burstPhase, 0);
            EXPECT_EQ(r.row, 0);
            EXPECT_EQ(r.samplePtr.record, nullptr);
        }
    }
    for (int i = 0; i < 100; ++i) {
        decode(linePacket(0x01, 0x00, 0x0000), i, i);
    }
    EXPECT_EQ(&decoder.store.at(0, 0), block);  // never reallocated
}

struct RowCase {
    std::int32_t slot;
    std::int32_t line;
    std::int32_t row;
};

class Rows : public Decoder, public testing::WithParamInterface<RowCase> {};

TEST_P(Rows, FollowLineAndFieldParity) {
    const RowCase& c = GetParam();
    EXPECT_EQ(decode(linePacket(0x01, 0, 0), c.slot, c.line).row, c.row);
}

INSTANTIATE_TEST_SUITE_P(Table, Rows,
                         testing::Values(RowCase{0, 0, -44}, RowCase{7, 22, 1}, RowCase{6, 309, 574},
                                         RowCase{6, 22, 0}, RowCase{511, 309, 575}, RowCase{1, 319, 595}));

struct ScaleCase {
    std::uint8_t scale;
    std::uint8_t code;
    std::uint16_t sample;
};

class Scales : public Decoder, public testing::WithParamInterface<ScaleCase> {};

// The high nibble of the scale byte is the gain, with 0 meaning 16, and the low nibble counts
// offset steps of 256. Scale 0xF5 with code 2 gives 2 * 15 + 5 * 256 = 1310.
TEST_P(Scales, GainAndOffsetOfTheEightBitFormat) {
    const ScaleCase& c = GetParam();
    const LineRecord& r = decode(linePacket(0x01, c.scale, 0, c.code), 2, 30);
    for (std::uint16_t s : r.samples()) {
        ASSERT_EQ(s, c.sample);
    }
    EXPECT_EQ(r.samples2(), SampleSet{});
}

INSTANTIATE_TEST_SUITE_P(Table, Scales,
                         testing::Values(ScaleCase{0x00, 0x01, 16},            // G = 16, O = 0
                                         ScaleCase{0x00, 0xFF, 4080},
                                         ScaleCase{0x3F, 0x00, 3840},          // G = 3, O = 3840
                                         ScaleCase{0x3F, 0x10, 3888},
                                         ScaleCase{0x10, 0x7B, 0x7B},          // G = 1, O = 0
                                         ScaleCase{0x0F, 0xFF, 7920},          // the largest sample
                                         ScaleCase{0xF5, 0x02, 2 * 15 + 1280}));

TEST_F(Decoder, EachByteIsXoredWithItsIndex) {
    PacketBytes bytes = linePacket(0x01, 0x10, 0);
    // Sample 3 becomes 0x05 ^ 3 = 0x06; the scale 0x10 leaves codes unchanged, so the XOR result
    // can be read directly.
    bytes[4 + 3] = 0x05;
    bytes[4 + 58] = 0x00;
    const LineRecord& r = decode(bytes, 4, 40);
    EXPECT_EQ(r.sample(0, 3), 0x06);
    EXPECT_EQ(r.sample(0, 58), 58);
    EXPECT_EQ(r.sample(0, 0), 0);
}

// The low nibble goes to set 0 and the high nibble to set 1, both weighted by 16 before gain and
// offset. K = 0xA7 gives 7 * 16 * 3 + 256 = 592 and 0xA0 * 3 + 256 = 736.
TEST_F(FourBitDecoder, NibblesGoToTheTwoSets) {
    PacketBytes bytes = linePacket(0x01, 0x31, 0);  // G = 3, O = 256
    // The index 17 is 0x11, and 0x21 ^ 0x11 = 0x30.
    bytes[4 + 17] = 0x21;                            // K = 0x30
    bytes[4 + 2] = 0xA7 ^ 2;                         // K = 0xA7
    const LineRecord& r = decode(bytes, 9, 100);
    EXPECT_EQ(r.sample(0, 17), 0 * 3 + 256);
    EXPECT_EQ(r.sample(1, 17), 0x30 * 3 + 256);
    EXPECT_EQ(r.sample(0, 2), 7 * 16 * 3 + 256);
    EXPECT_EQ(r.sample(1, 2), 0xA0 * 3 + 256);
    EXPECT_EQ(r.sample(0, 0), 256);
    EXPECT_EQ(r.sample(1, 0), 256);
    // the largest 4-bit sample
    const LineRecord& top = decode(linePacket(0x01, 0x0F, 0, 0xFF), 9, 101);
    // A nibble of 15 counts as 240, so the top is 240 * 16 + 3840 = 7680, below the 7920 of the
    // 8-bit format.
    EXPECT_EQ(top.sample(0, 30), 7680);
    EXPECT_EQ(top.sample(1, 30), 7680);
}

TEST_F(Decoder, HeaderFields) {
    place.samplePosition = 27;
    const LineRecord& none = decode(linePacket(0x01 | 0x08, 0, 0xFFFF), 12, 50);
    EXPECT_EQ(none.hasBurst, 0);
    EXPECT_EQ(none.packetBit3, 1);
    EXPECT_EQ(none.samplePosition, 27);
    // Only 0xFFFF means no burst; words one bit away from it still count as one.
    for (std::uint16_t word : {0x7FFF, 0xFFFE, 0x0000}) {
        const LineRecord& r = decode(linePacket(0x01, 0, word), 12, 51);
        EXPECT_EQ(r.hasBurst, 1) << word;
        EXPECT_EQ(r.packetBit3, 0);
    }
}

TEST_F(Decoder, BurstPhaseAndSwitchComeFromTheTracker) {
    // Starts fresh like the decoder's own tracker and gets the same inputs in the same order; one
    // extra packet to either would make their histories differ.
    PhaseTracker reference;
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        const auto word = static_cast<std::uint16_t>(random());
        const std::uint8_t flags = (random() & 1) != 0 ? 0x05 : 0x01;
        place.linePeriodOffset = static_cast<std::int32_t>(random() % 3) - 1;
        // Flag bit 0x04 is the period-step argument of the tracker.
        const TrackedPhase expected = reference.track(word, (flags & 0x04) != 0, place.linePeriodOffset);
        const LineRecord& r = decode(linePacket(flags, 0, word), 20, i % 313);
        ASSERT_EQ(r.burstPhase, expected.burstPhase) << i;
        ASSERT_EQ(r.vSwitch, expected.vSwitch) << i;
        ASSERT_EQ(decoder.dfPAL(), reference.dfPAL()) << i;
    }
}

TEST_F(Decoder, UnreadBitsHaveNoEffect) {
    const PacketBytes plain = linePacket(0x05, 0x24, 0x1234, 0x5A);
    PacketBytes noisy = plain;
    noisy[0] |= 0xF0;
    noisy[63] = 0xEE;
    const LineRecord a = decode(plain, 30, 60);
    // a second decoder with the same history
    const std::unique_ptr<LineDecoder> otherOwner = LineDecoder::create(0);
    LineDecoder& other = *otherOwner;
    // The unnamed members keep their defaults, as they do in the fixture's place, so only the
    // noisy bits differ between the two runs.
    decodeLinePacket(other, view(noisy), PacketPlace{.slot = 30, .lineInField = 60});
    const LineRecord& b = other.store.at(30, 60);
    EXPECT_EQ(std::memcmp(&a.packed, &b.packed, sizeof a.packed), 0);
    EXPECT_EQ(a.burstPhase, b.burstPhase);
    EXPECT_EQ(a.vSwitch, b.vSwitch);
    EXPECT_EQ(a.packetBit3, b.packetBit3);
    EXPECT_EQ(a.hasBurst, b.hasBurst);
    EXPECT_EQ(a.row, b.row);
}

TEST_F(Decoder, LinesOutsideTheStoreOnlyTrack) {
    decode(linePacket(0x01, 0, 0), 5, 0);
    // Copied by value, since a reference would later compare the record with itself.
    const LineRecord nextSlotFirst = decoder.store.at(6, 0);
    const LineRecord thisSlotLast = decoder.store.at(4, 319);
    // a steady phase advance that the tracker will learn
    for (int i = 0; i < 40; ++i) {
        place.lineInField = (i % 2 == 0) ? 320 + i : -1 - i;
        // The nonzero code makes a stray write visible in records that are still zero.
        const PacketBytes p = linePacket(0x01, 0, static_cast<std::uint16_t>(0x0100 + 40 * i), 0x77);
        decodeLinePacket(decoder, view(p), place);
    }
    EXPECT_NE(decoder.tracker.driftPerLine(), 0);
    EXPECT_NE(decoder.dfPAL(), 0.0);
    // Line 320 of slot 5 would be line 0 of slot 6, line -1 line 319 of slot 4.
    EXPECT_EQ(std::memcmp(&decoder.store.at(6, 0), &nextSlotFirst, sizeof(LineRecord)), 0);
    EXPECT_EQ(std::memcmp(&decoder.store.at(4, 319), &thisSlotLast, sizeof(LineRecord)), 0);
    // Still zero, so lines past the end are dropped rather than clamped to the last one.
    EXPECT_EQ(decoder.store.at(5, 319).samples(), SampleSet{});
}

TEST_F(Decoder, SlotsWrapAt512) {
    // Slot 515 lands in slot 3.
    decode(linePacket(0x01, 0x10, 0, 9), 512 + 3, 40);
    EXPECT_EQ(decoder.store.at(3, 40).sample(0, 0), 9);
    EXPECT_EQ(decoder.store.at(3, 40).row, 1 + 80 - 44);
}

// Any 64 bytes, either format, any line number: defined results inside the documented ranges.
class RandomPackets : public testing::TestWithParam<std::int32_t> {};

// The valid bit is random too, and packets with it clear are checked like the others, so the
// record is expected to be written either way.
TEST_P(RandomPackets, GiveDefinedResults) {
    const std::int32_t secondSetOffset = GetParam();
    DeviceStatus status;
    const std::unique_ptr<LineDecoder> decoderOwner = LineDecoder::create(secondSetOffset);
    LineDecoder& decoder = *decoderOwner;
    std::mt19937 random(static_cast<std::uint32_t>(1000 + secondSetOffset));
    std::uniform_int_distribution<std::int32_t> lineNumber(-20, 340);
    for (int i = 0; i < 50000; ++i) {
        PacketBytes bytes{};
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        if (i % 97 == 0) {
            status.update(view(bytes));  // random status words too, offsets included
        }
        PacketPlace place = placeInField(status, lineNumber(random), 0);
        const auto slot = static_cast<std::int32_t>(random() % LineStore::kSlots);
        // Replaces the slot taken from the status, so the packets spread over the whole store.
        place.slot = slot;
        decodeLinePacket(decoder, view(bytes), place);
        ASSERT_TRUE(std::isfinite(decoder.dfPAL()));
        // By the scale of driftToPpm, 1000 units are about 0.0525 ppm, so the largest drift,
        // 16777216, is about 881 ppm.
        ASSERT_LT(std::fabs(decoder.dfPAL()), 900.0);  // |driftPerLine| <= 32768 * 512
        // Such packets only advance the tracker and have no record to check.
        if (place.lineInField < 0 || place.lineInField >= LineStore::kLines) {
            continue;
        }
        const LineRecord& r = decoder.store.at(slot, place.lineInField);
        ASSERT_LE(r.vSwitch, 1);
        ASSERT_EQ(r.hasBurst, (bytes[2] == 0xFF && bytes[3] == 0xFF) ? 0 : 1);
        ASSERT_EQ(r.row, (slot & 1) + 2 * place.lineInField - 44);
        const std::uint32_t gain = (bytes[1] >> 4) == 0 ? 16u : bytes[1] >> 4;
        const std::uint32_t offset = (bytes[1] & 0x0Fu) * 256;
        for (std::int32_t k = 0; k < kSamplesPerLine; ++k) {
            // Comes before the remainder check because the subtraction there is unsigned and would
            // wrap for a sample below the offset.
            ASSERT_GE(r.sample(0, k), offset);
            if (secondSetOffset == 0) {
                ASSERT_LE(r.sample(0, k), 7920);
                ASSERT_EQ((r.sample(0, k) - offset) % gain, 0u);
            } else {
                ASSERT_LE(r.sample(0, k), 7680);
                ASSERT_LE(r.sample(1, k), 7680);
                ASSERT_GE(r.sample(1, k), offset);
                // Nibbles are weighted by 16, so samples move in steps of 16 * gain, up to 256.
                ASSERT_EQ((r.sample(0, k) - offset) % (16 * gain), 0u);
                ASSERT_EQ((r.sample(1, k) - offset) % (16 * gain), 0u);
            }
        }
        if (secondSetOffset == 0) {
            ASSERT_EQ(r.samples2(), SampleSet{});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RandomPackets, testing::Values(0, 15));

}  // namespace
}  // namespace quorvix
