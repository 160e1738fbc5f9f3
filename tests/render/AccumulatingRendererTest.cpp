// The mode table's arithmetic and the drawing of one line from a synthetic line store.
#include "render/AccumulatingRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "decode/Alignment.h"
#include "decode/Chroma.h"
#include "decode/PositionPhase.h"
#include "render/ModePictures.h"

namespace quorvix {
namespace {

// Tests the accumulating modes from single formulas up to a drawn line. The first tests pin the
// phase, column and slot arithmetic to literal values. The fixture then fills four line records
// with repeatable noise, works out the pixels one position at a time, and compares them with what
// drawLine puts in a headless window. Both sides read the same stored records and align them in
// place, so the records must be filled before either runs.
const AccumulatingMode& modeOf(int runMode) { return kAccumulatingModes[static_cast<std::size_t>(runMode)]; }
const ModePicture& pictureOf(int runMode) { return kModePictures[static_cast<std::size_t>(runMode)]; }

// Position 0 already carries 120 units of phase: 120 * 8071.1566 is 968538.79, and dropping the
// fraction gives 968538.
TEST(PositionPhaseTest, FirstPositionWithoutFrequencyError) { EXPECT_EQ(positionPhase(0.0, 0), 968538); }

TEST(PositionPhaseTest, FollowsTheFrequencyErrorAndTruncatesTowardZero) {
    // 1888 + 120 position units at +30 ppm: 2008 * 8071.1566... * 1.00003, truncated.
    const double expected = (30.0 * 1e-6 + 1.0) * 2008.0 * 4433618.75 * 0.0018204444444444442;
    // The product is about 16207368.7, so the cast expects 16207368; rounding to nearest would
    // give one more.
    EXPECT_EQ(positionPhase(30.0, 1888), static_cast<std::int32_t>(expected));
    EXPECT_GT(positionPhase(30.0, 1888), positionPhase(0.0, 1888));
    EXPECT_LT(positionPhase(-30.0, 1888), positionPhase(0.0, 1888));
}

// Division toward zero matters for negative offsets. With divisor 2, -1 gives column 0 where an
// arithmetic shift would give -1 and lose the pixel. With divisor 4, every sum from -3 to 3 lands
// in column 0, and -11 + 32 = 21 lands in column 5.
TEST(PictureColumnTest, DividesTowardZero) {
    struct Case {
        int divisor;
        std::int16_t hOffset;
        std::int32_t p;
        std::int32_t column;
    };
    const Case cases[] = {
        {1, -1, 0, -1},  {1, 31, 1856, 1887}, {2, -1, 0, 0},  {2, -3, 0, -1}, {2, 17, 32, 24},
        {4, -1, 0, 0},   {4, -2, 0, 0},       {4, -3, 0, 0},  {4, -4, 0, -1}, {4, -5, 0, -1},
        {4, -11, 32, 5}, {4, 31, 1856, 471},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pictureColumn(c.hOffset, c.p, c.divisor), c.column)
            << "D " << c.divisor << ", hOffset " << c.hOffset << ", p " << c.p;
    }
}

// Which fields draw and which four slots they combine, for the slots the modes single out.
struct SlotCase {
    int mode;
    std::int32_t s;
    bool draws;
    // The order counts, not just the set: luma is recovered from L0 with L2 and from L1 with L3.
    std::array<std::int32_t, 4> slots;  // L0..L3, checked when the field draws
};
// Slot numbers wrap at 512. Mode 0 at s = 4 takes s-12, s-4, s-8 and s, so -8 becomes 504 and -4
// becomes 508. Mode 3 takes s-7, s-6, s-3 and s-2 at s = 8, but s-7, s-8, s-11 and s-12 at s = 13.
const SlotCase kSlotCases[] = {
    {0, 4, true, {504, 0, 508, 4}},  {0, 3, false, {}},   {1, 7, true, {507, 3, 511, 7}},
    {2, 11, false, {}},              {2, 13, true, {1, 9, 5, 13}},
    {3, 8, true, {1, 2, 5, 6}},      {3, 13, true, {6, 5, 2, 1}}, {3, 2, true, {507, 508, 511, 0}},
    {4, 14, true, {9, 10, 13, 14}},  {4, 12, false, {}},  {4, 8, true, {3, 4, 7, 8}},
    {4, 4, false, {}},               {5, 12, true, {7, 8, 11, 12}}, {5, 13, false, {}},
    {5, 2, true, {509, 510, 1, 2}},
};

TEST(PlanFieldTest, SlotsAndDrawingConditions) {
    for (const SlotCase& c : kSlotCases) {
        const FieldPlan plan = planField(modeOf(c.mode), c.s);
        EXPECT_EQ(plan.draws, c.draws) << "mode " << c.mode << ", s " << c.s;
        if (c.draws) {
            EXPECT_EQ(plan.slots, c.slots) << "mode " << c.mode << ", s " << c.s;
        }
    }
}

TEST(PlanFieldTest, DrawingFieldsPerEightSlots) {
    // Modes 0 to 2: s mod 8 in 4..7; mode 3: every field; mode 4: s mod 8 in {0, 6}; mode 5: s even.
    const std::array<std::array<bool, 8>, 6> expected{{
        {false, false, false, false, true, true, true, true},
        {false, false, false, false, true, true, true, true},
        {false, false, false, false, true, true, true, true},
        {true, true, true, true, true, true, true, true},
        {true, false, false, false, false, false, true, false},
        {true, false, true, false, true, false, true, false},
    }};
    for (int mode = 0; mode < 6; ++mode) {
        // Walks the whole ring. As 512 is a multiple of 8, the pattern continues unbroken where
        // the slots wrap.
        for (std::int32_t s = 0; s < 512; ++s) {
            EXPECT_EQ(planField(modeOf(mode), s).draws, expected[static_cast<std::size_t>(mode)][s % 8])
                << "mode " << mode << ", s " << s;
        }
    }
}

// A line store of made-up lines in the 4-bit format, with burst phases that give the four
// lines a wide spread, and the picture the rules give for them: every position solved
// with demodChroma, recoverLuma and yuvToRgb, one position at a time, as written.
class SyntheticStore : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test touches a store that
    // was not allocated.
    void SetUp() override {
        buildSineTable(sine);
        ASSERT_TRUE(store.allocate());
    }

    // Fills the records (plan.slots[i], line) with pseudo-random codes of both sets.
    void fill(const FieldPlan& plan, std::int32_t line, std::uint8_t vSwitch) {
        // Within 16 position units of L0, so no step correction.
        const std::array<std::uint8_t, 4> positions{10, 20, 4, 14};
        // A quarter of the 16-bit phase range lies between neighbouring lines.
        const std::array<std::int32_t, 4> startPhases{0, 16384, 32768, 49152};
        // The seed depends on the line alone, so a refill repeats the same codes, while the
        // sequence runs on across the four records and gives them different ones.
        std::uint32_t noise = 2024u + static_cast<std::uint32_t>(line);
        for (std::size_t i = 0; i < 4; ++i) {
            LineRecord& r = store.at(plan.slots[i], line);
            r.samplePosition = positions[i];
            r.hasBurst = 1;
            r.vSwitch = vSwitch;
            r.row = (plan.slots[i] & 1) + line * 2 - 44;
            // Takes off the phase gathered up to the sample position, so that adding it back
            // yields the start phase. For the second record, 16384 - 161423 = -145039, which the
            // cast wraps to -13967.
            r.burstPhase = static_cast<std::int16_t>(startPhases[i] - std::lround(8071.1566 * positions[i]));
            r.packed.fourBit = 1;
            r.packed.scale = static_cast<std::uint8_t>(0x52 + 0x10 * i);  // gains 5..8, offset 512
            for (std::uint8_t& code : r.packed.codes) {
                noise = noise * 1664525u + 1013904223u;
                // Takes the top byte because the low bits of such a generator repeat after short
                // periods.
                code = static_cast<std::uint8_t>(noise >> 24);
            }
        }
    }

    // The picture the rules give: later writes replace earlier ones at the same pixel.
    // Aligns the records as drawing does.
    std::map<std::pair<int, int>, std::uint32_t> expectedPixels(const AccumulatingMode& mode,
                                                                const ModePicture& picture, const FieldPlan& plan,
                                                                std::int32_t line) {
        std::map<std::pair<int, int>, std::uint32_t> pixels;
        std::array<LineRecord*, 4> L{};
        // These point into the store, so the alignment below changes the very records that
        // drawLine reads later; drawLine has to align them again for itself.
        for (std::size_t i = 0; i < 4; ++i) L[i] = &store.at(plan.slots[i], line);
        for (std::int32_t set = 0; set < mode.sampleSets; ++set) {
            const std::int32_t offset = secondSetOffset * set;
            // Must come before the solve, since alignment sets the horizontal offset and the
            // sample set that a record reads from. L0 is the reference for the four lines, itself
            // included.
            for (LineRecord* r : L) alignLine(*L[0], *r, offset, offset, dfPAL);
            for (std::int32_t k = 0; k < kSamplesPerLine; ++k) {
                const std::int32_t P = positionPhase(dfPAL, 32 * k);
                double U = 0.0;
                double V = 0.0;
                // Colour is solved once per position from all four lines, and the passes below
                // share it.
                demodChroma(sine, *L[0], *L[1], *L[2], *L[3], P, k, U, V);
                for (std::size_t pass = 0; pass < static_cast<std::size_t>(mode.passes); ++pass) {
                    double Y = 0.0;
                    // Pass 0 pairs L0 with L2 and pass 1 pairs L1 with L3; column and row come
                    // from the first of the pair.
                    recoverLuma(sine, *L[pass], *L[pass + 2], P, k, U, V, Y);
                    const std::uint32_t pixel = yuvToRgb(adjust, Y - refBlank, U, V);
                    // Integer division toward zero, as in the column test: an offset of -6 at k =
                    // 0 gives column -6 with divisor 1, which is dropped, but -1 with divisor 4,
                    // dropped too.
                    const std::int32_t x = (L[pass]->hOffset + 32 * k) / mode.divisor;
                    const std::int32_t y = L[pass]->row;
                    for (std::int32_t row = y; row <= y + (mode.secondRow ? 1 : 0); ++row) {
                        // Assignment through the key lets a later position or set replace an
                        // earlier pixel, so the loop order here is part of the expected result.
                        if (x >= 0 && x < picture.width && row >= 0 && row < picture.height) pixels[{x, row}] = pixel;
                    }
                }
            }
        }
        return pixels;
    }

    SineTable sine;
    LineStore store;
    ImageAdjust adjust{0, 230, 100};
    // Not zero, so that the frequency error takes part in alignment and phase.
    double dfPAL = 12.5;
    double refBlank = 256.0;
    // Half the 32 units between samples, which puts the second set midway between samples of the
    // first.
    std::int32_t secondSetOffset = 16;
};

TEST_F(SyntheticStore, DrawnPixelsAreThePositionSolvesAtTheirColumnsAndRows) {
    const std::int32_t drawingSlot[6] = {4, 5, 13, 8, 14, 12};
    const std::int32_t line = 150;
    for (int runMode = 0; runMode < 6; ++runMode) {
        for (std::uint8_t vSwitch : {0, 1}) {
            SCOPED_TRACE("mode " + std::to_string(runMode) + ", vSwitch " + std::to_string(vSwitch));
            const AccumulatingMode& mode = modeOf(runMode);
            const ModePicture& picture = pictureOf(runMode);
            const FieldPlan plan = planField(mode, drawingSlot[runMode]);
            ASSERT_TRUE(plan.draws);
            fill(plan, line, vSwitch);
            const auto expected = expectedPixels(mode, picture, plan, line);
            Picture window(picture.width, picture.height);
            drawLine(mode, plan, line, store, DrawInputs{sine, adjust, dfPAL, refBlank, secondSetOffset}, window);

            // One pixel per position and pass and set, less the columns pushed off the picture.
            EXPECT_GE(expected.size(), static_cast<std::size_t>(kSamplesPerLine * mode.passes * mode.sampleSets - 2) *
                                           (mode.secondRow ? 2 : 1));
            int wrong = 0;
            for (const auto& [at, pixel] : expected) {
                const std::uint32_t got = window.pixel(at.first, at.second);
                if (got != pixel && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel (" << at.first << ", " << at.second << "): " << std::hex << got
                                  << " instead of " << pixel;
                }
            }
            EXPECT_EQ(wrong, 0);
            int stray = 0;
            for (std::int32_t y = 0; y < picture.height; ++y) {
                for (std::int32_t x = 0; x < picture.width; ++x) {
                    stray += window.pixel(x, y) != 0 && !expected.contains({x, y});
                }
            }
            EXPECT_EQ(stray, 0) << "pixels written outside the columns and rows of the rules";
        }
    }
}

// The stored records are only read: drawing aligns copies of them, so an alignment left in a
// record (by nobody, today) neither changes the picture nor is changed.
TEST_F(SyntheticStore, DrawingLeavesTheStoredRecordsAsTheyWere) {
    const AccumulatingMode& mode = modeOf(5);
    const ModePicture& picture = pictureOf(5);
    const FieldPlan plan = planField(mode, 12);
    fill(plan, 150, 0);
    Picture fresh(picture.width, picture.height);
    drawLine(mode, plan, 150, store, DrawInputs{sine, adjust, dfPAL, refBlank, secondSetOffset}, fresh);
    std::array<std::array<unsigned char, sizeof(LineRecord)>, 4> before;
    for (std::size_t i = 0; i < 4; ++i) {
        LineRecord& r = store.at(plan.slots[i], 150);
        r.hOffset = 999;  // a stale alignment
        r.startPhase = -77;
        r.samplePtr = SampleView{nullptr, 1, 1};
        std::memcpy(before[i].data(), &r, sizeof(LineRecord));
    }
    Picture window(picture.width, picture.height);
    drawLine(mode, plan, 150, store, DrawInputs{sine, adjust, dfPAL, refBlank, secondSetOffset}, window);
    EXPECT_EQ(window, fresh);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::memcmp(&store.at(plan.slots[i], 150), before[i].data(), sizeof(LineRecord)), 0) << i;
    }
}

// Line 309 of an odd slot is row 575; the 573-row pictures drop it and the row below.
TEST_F(SyntheticStore, LastRowsOfThePicture) {
    struct Case {
        int mode;
        std::int32_t s;  // gives r = 1, a drawing field
        bool row575Shown;
    };
    const Case cases[] = {{0, 13, true}, {1, 13, true}, {2, 13, false}, {3, 8, false}, {4, 6, false}, {5, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const AccumulatingMode& mode = modeOf(c.mode);
        const ModePicture& picture = pictureOf(c.mode);
        const FieldPlan plan = planField(mode, c.s);
        ASSERT_TRUE(plan.draws);
        ASSERT_EQ(plan.slots[0], 1);
        fill(plan, 309, 0);
        ASSERT_EQ(store.at(1, 309).row, 575);
        Picture window(picture.width, picture.height);
        drawLine(mode, plan, 309, store, DrawInputs{sine, adjust, dfPAL, refBlank, secondSetOffset}, window);
        int written = 0;
        for (std::uint32_t pixel : window.pixels()) written += pixel != 0;
        if (c.row575Shown) {
            int row575 = 0;
            for (std::int32_t x = 0; x < picture.width; ++x) row575 += window.pixel(x, 575) != 0;
            EXPECT_EQ(row575, written);
            EXPECT_GT(row575, 50);
        } else {
            EXPECT_EQ(written, 0);
        }
    }
}

}  // namespace
}  // namespace quorvix
