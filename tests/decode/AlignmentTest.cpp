/*
 * Checks how a line is placed against a reference line: which sample set it reads, by how many
 * samples its view is shifted, its horizontal offset and its start phase. alignLine() stores these
 * results in the line and viewSample() reads through them, while copyLineHeader() and
 * rebaseSamples() let a copy read another record's samples. The test records hold a different
 * pattern in each set, so a view that is off by one sample or on the wrong set shows up as wrong
 * values.
 */
#include "decode/Alignment.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

// A record of two 4-bit sets in which neighbouring samples always differ: the low nibble of
// code i is i mod 16 and the high nibble 7 i mod 16 (gain 1, offset 256).
LineRecord recordAt(std::uint8_t samplePosition, std::int16_t burstPhase = 0) {
    LineRecord r;
    r.samplePosition = samplePosition;
    r.burstPhase = burstPhase;
    r.packed.fourBit = 1;
    r.packed.scale = 0x11;
    for (std::size_t i = 0; i < r.packed.codes.size(); ++i) {
        // For i = 3 the low nibble is 3 and the high one 21 & 15 = 5, so the code is 0x53 and the
        // samples are 304 in set 0 and 336 in set 1.
        r.packed.codes[i] = static_cast<std::uint8_t>((i & 15) | ((7 * i) & 15) << 4);
    }
    return r;
}

// Sample i of `set` of such a record.
std::uint16_t sampleOf(std::int32_t set, std::int32_t i) {
    const std::int32_t nibble = set == 0 ? i & 15 : (7 * i) & 15;
    return static_cast<std::uint16_t>(256 + 16 * nibble);
}

struct AlignCase {
    std::uint8_t linePosition;
    std::uint8_t referencePosition;
    std::int32_t offset;  // both set offsets
    // Acts in parts per million: 50 turns a step of 161423.13 into 161431.20.
    double dfPAL;
    std::int16_t burstPhase;
    std::int32_t shift;  // expected step correction d
    // The line's position less the set offset, plus 32 for each step of shift: 21 - 0 - 32 = -11,
    // 5 - 0 + 32 = 37 and 30 - 15 - 32 = -17.
    std::int16_t hOffset;
    std::uint16_t startPhase;
};

class AlignCases : public testing::TestWithParam<AlignCase> {};

TEST_P(AlignCases, PlacesTheLineAgainstTheReference) {
    const AlignCase& c = GetParam();
    const LineRecord reference = recordAt(c.referencePosition);
    LineRecord line = recordAt(c.linePosition, c.burstPhase);
    alignLine(reference, line, c.offset, c.offset, c.dfPAL);
    EXPECT_EQ(line.samplePtr.shift, c.shift);
    EXPECT_EQ(line.hOffset, c.hOffset);
    EXPECT_EQ(static_cast<std::uint16_t>(line.startPhase), c.startPhase);
    EXPECT_EQ(line.samplePtr.record, &line);
    // A nonzero offset selects the second set.
    const std::int32_t set = c.offset == 0 ? 0 : 1;
    EXPECT_EQ(line.samplePtr.set, set);
    // View indices 0 and 58 are left out because a shift of -1 or 1 can take them outside samples
    // 0 to 58, where viewSample() no longer follows k + shift.
    for (std::int32_t k = 1; k < 58; ++k) {
        ASSERT_EQ(viewSample(line, k), sampleOf(set, k + c.shift)) << k;
    }
}

// Phase steps: trunc(K * hOffset) with K = 8071.156622..., for instance
// K * 20 = 161423.13 (low 16 bits 30351), K * -11 = -88782.72 (42290), K * 37 = 298632.80 (36488).
INSTANTIATE_TEST_SUITE_P(
    Examples, AlignCases,
    testing::Values(AlignCase{20, 5, 0, 0.0, 0, 0, 20, 30351},
                    AlignCase{21, 5, 0, 0.0, 0, -1, -11, 42290},
                    AlignCase{5, 21, 0, 0.0, 0, 1, 37, 36488},
                    AlignCase{5, 20, 0, 0.0, 0, 0, 5, 40355},
                    AlignCase{31, 0, 0, 0.0, 0, -1, -1, static_cast<std::uint16_t>(-8071)},
                    // the burst phase is added modulo 65536
                    AlignCase{20, 5, 0, 0.0, 32767, 0, 20, (32767 + 30351) & 0xFFFF},
                    AlignCase{21, 5, 0, 0.0, -30000, -1, -11, (-30000 + 42290) & 0xFFFF},
                    // the frequency error scales the step before truncation
                    AlignCase{20, 5, 0, 50.0, 0, 0, 20, 161431 & 0xFFFF},
                    AlignCase{21, 5, 0, -50.0, 0, -1, -11, static_cast<std::uint16_t>(-88778)},
                    // a second set: the offset comes off the line's position only
                    AlignCase{20, 20, 15, 0.0, 0, 0, 5, 40355},
                    AlignCase{20, 5, 16, 0.0, 0, 0, 4, 32284},
                    AlignCase{30, 14, 15, 0.0, 0, -1, -17, static_cast<std::uint16_t>(-137209)}));

TEST(Alignment, AgainstItselfKeepsTheStepAndUsesTheOwnPosition) {
    for (std::int32_t offset : {0, 15, 16}) {
        for (std::uint8_t position = 0; position < 32; ++position) {
            LineRecord r = recordAt(position, 1234);
            // The same record is both reference and line, so the distance is 0 and no step is
            // corrected. The horizontal offset then runs from -16 to 31.
            alignLine(r, r, offset, offset, 0.0);
            const std::int32_t h = position - offset;
            ASSERT_EQ(r.samplePtr.shift, 0);
            ASSERT_EQ(r.hOffset, h);
            // The cast drops the fraction toward zero, for negative h too. Position 20 with offset
            // 15 gives h = 5, a step of 40355 and a start phase of 1234 + 40355 = 41589, compared
            // modulo 65536.
            const auto step = static_cast<std::int64_t>(static_cast<double>(h) * 4433618.75 * 0.0018204444444444442);
            ASSERT_EQ(static_cast<std::uint16_t>(r.startPhase), static_cast<std::uint16_t>(1234 + step));
        }
    }
}

TEST(Alignment, StepCorrectionStartsAtHalfAStep) {
    const LineRecord reference = recordAt(0);
    // The distances from the reference are 15, 16 and 31; a full step is 32 positions, so the
    // correction sets in at 16.
    for (const auto& [position, shift] : {std::pair{15, 0}, std::pair{16, -1}, std::pair{31, -1}}) {
        LineRecord line = recordAt(static_cast<std::uint8_t>(position));
        alignLine(reference, line, 0, 0, 0.0);
        EXPECT_EQ(line.samplePtr.shift, shift) << position;
    }
    // The mirrored case: distances of -15 and -16, so the limit is the same on both sides.
    const LineRecord late = recordAt(16);
    for (const auto& [position, shift] : {std::pair{1, 0}, std::pair{0, 1}}) {
        LineRecord line = recordAt(static_cast<std::uint8_t>(position));
        alignLine(late, line, 0, 0, 0.0);
        EXPECT_EQ(line.samplePtr.shift, shift) << position;
    }
}

TEST(Alignment, ViewIndicesOutsideTheSetReadTheNearestSample) {
    LineRecord early = recordAt(21);
    // The reference may be a temporary, because the aligned line's view points at the line itself.
    alignLine(recordAt(5), early, 0, 0, 0.0);  // d = -1
    EXPECT_EQ(viewSample(early, 0), sampleOf(0, 0));  // would be sample -1
    EXPECT_EQ(viewSample(early, 1), sampleOf(0, 0));
    EXPECT_EQ(viewSample(early, 58), sampleOf(0, 57));
    LineRecord late = recordAt(5);
    alignLine(recordAt(21), late, 0, 0, 0.0);  // d = +1
    EXPECT_EQ(viewSample(late, 0), sampleOf(0, 1));
    EXPECT_EQ(viewSample(late, 57), sampleOf(0, 58));
    EXPECT_EQ(viewSample(late, 58), sampleOf(0, 58));  // would be sample 59
    // only the low 16 bits of the index count
    EXPECT_EQ(viewSample(late, 65536 + 3), sampleOf(0, 4));
}

TEST(Alignment, CopyHeaderCopiesTheHeaderOnly) {
    LineRecord source = recordAt(17, -4321);
    source.vSwitch = 1;
    source.packetBit3 = 1;
    source.hasBurst = 1;
    source.row = 333;
    // These two are set so that the zeros expected in the copy prove that alignment results stay
    // behind, while burstPhase, which alignLine() needs as input, is carried over.
    source.hOffset = 9;
    source.startPhase = 99;
    LineRecord copy;
    copyLineHeader(copy, source);
    EXPECT_EQ(copy.vSwitch, 1);
    EXPECT_EQ(copy.packetBit3, 1);
    EXPECT_EQ(copy.samplePosition, 17);
    EXPECT_EQ(copy.hasBurst, 1);
    EXPECT_EQ(copy.burstPhase, -4321);
    EXPECT_EQ(copy.row, 333);
    EXPECT_EQ(copy.hOffset, 0);
    EXPECT_EQ(copy.startPhase, 0);
    EXPECT_EQ(copy.samplePtr.record, nullptr);
    EXPECT_EQ(copy.samples(), SampleSet{});
    EXPECT_EQ(copy.samples2(), SampleSet{});
}

TEST(Alignment, RebaseKeepsSetAndShiftButReadsTheSource) {
    const LineRecord reference = recordAt(5);
    const LineRecord stored = recordAt(21, 700);
    for (std::int32_t offset : {0, 15}) {
        LineRecord copy;
        copyLineHeader(copy, stored);
        alignLine(reference, copy, offset, offset, 0.0);
        // This has to follow alignLine(), which points the view at the line it was given. The view
        // then holds the address of `stored`, so that record must outlive its use.
        rebaseSamples(copy, stored);
        const std::int32_t shift = copy.samplePtr.shift;
        EXPECT_EQ(shift, -1);
        EXPECT_EQ(copy.samplePtr.record, &stored);
        const std::int32_t set = offset == 0 ? 0 : 1;
        EXPECT_EQ(copy.samplePtr.set, set);
        // the copy's own samples are zero, so these values can only come from the source
        for (std::int32_t k = 1; k < 58; ++k) {
            ASSERT_EQ(viewSample(copy, k), sampleOf(set, k + shift)) << k;
        }
    }
}

}  // namespace
}  // namespace quorvix
