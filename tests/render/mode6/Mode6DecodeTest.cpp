// The quad and pair decodes: their guards, which stored lines they read, which cells they
// store and the luma change they keep.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <memory>
#include <numeric>
#include <set>
#include <vector>

#include "render/Mode6Decode.h"
#include "tests/render/mode6/Mode6Fixture.h"

namespace quorvix {
namespace {

// Runs single-line decodes over a line store filled with made-up fields and compares the planes
// they write with rows, columns and values worked out by hand. Tests of where a decode writes
// start from colour planes full of a marker and collect the cells that no longer hold it. Tests of
// what it writes or reads compare luma, change or whole planes between runs. The fixture owns the
// store, and its source looks into that store, so a test can alter a record after construction and
// the next decode sees it. Parameter tables hold the boundary cases.
constexpr std::uint32_t kUnwritten = 0xFF00FF00u;  // a top byte that no decoded pixel has

enum class Decode { Quad, Pair };

// Turns the choice of decode into data, so one parameter table can mix quad and pair cases that
// share a test body.
void decode(Decode which, const Mode6Source& source, Mode6Planes& planes, std::int32_t a, std::int32_t line) {
    if (which == Decode::Quad) {
        decodeQuadLine(source, planes, a, line);
    } else {
        decodePairLine(source, planes, a, line);
    }
}

// Planes whose colour cells all hold kUnwritten, so that every store shows.
std::unique_ptr<Mode6Planes> markedPlanes() {
    auto planes = std::make_unique<Mode6Planes>();
    // One index serves both colour planes, so they must be the same size. The luma and change
    // planes keep their starting zeros and get no marker.
    for (std::int32_t i = 0; i < planes->quadRgb.size(); ++i) {
        planes->quadRgb.store(i, kUnwritten);
        planes->pairRgb.store(i, kUnwritten);
    }
    return planes;
}

// A cell counts as stored once it differs from the marker. Cells lie row after row, so index
// kPlaneWidth + 3 is column 3 of row 1.
std::set<std::int32_t> storedRows(const Plane<std::uint32_t>& plane) {
    std::set<std::int32_t> rows;
    for (std::int32_t i = 0; i < plane.size(); ++i) {
        if (plane.load(i) != kUnwritten) rows.insert(i / kPlaneWidth);
    }
    return rows;
}

std::set<std::int32_t> storedColumns(const Plane<std::uint32_t>& plane, std::int32_t row) {
    std::set<std::int32_t> columns;
    for (std::int32_t x = 0; x < kPlaneWidth; ++x) {
        if (plane.load(x + kPlaneWidth * row) != kUnwritten) columns.insert(x);
    }
    return columns;
}

// Both ends are included: rowRange(4, 571) holds 568 rows. The last row must not be below first -
// 1, or the size would go negative and turn huge in the cast.
std::set<std::int32_t> rowRange(std::int32_t first, std::int32_t last) {
    std::vector<std::int32_t> rows(static_cast<std::size_t>(last - first + 1));
    std::iota(rows.begin(), rows.end(), first);
    return {rows.begin(), rows.end()};
}

class Mode6Decode : public testing::Test {
protected:
    // Covers the slots the tests decode from: a = 3 reads slots 3, 4, 7 and 8, and a = 511 wraps
    // round to 0, 3 and 4, which is why both ends of the store are filled.
    Mode6Decode() {
        fields.fill(0, 15);
        fields.fill(504, 511);
    }

    test::StoredFields fields{15};  // mode 6 sends secondSetOffset 15
    ImageAdjust adjust;
    // Must stay declared after the store and the adjustment, since members are initialized in
    // declaration order and this one is built from both.
    Mode6Source source{fields.decoder, adjust, fields.live()};
};

struct GuardCase {
    Decode which;
    std::int32_t a;
    std::int32_t line;
    std::set<std::int32_t> rows;  // the rows it stores; empty: it does nothing
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; a failing case then shows its decode, slot and line.
void PrintTo(const GuardCase& c, std::ostream* out) {
    *out << (c.which == Decode::Quad ? "quad" : "pair") << " (" << c.a << ", " << c.line << ")";
}

class Mode6DecodeGuard : public Mode6Decode, public testing::WithParamInterface<GuardCase> {};

// Checks the other decode's colour plane as well, which must still be all marker whichever decode
// ran.
TEST_P(Mode6DecodeGuard, StoresOnlyTheRowsOfItsLine) {
    const GuardCase c = GetParam();
    const auto planes = markedPlanes();
    decode(c.which, source, *planes, c.a, c.line);
    EXPECT_EQ(storedRows(c.which == Decode::Quad ? planes->quadRgb : planes->pairRgb), c.rows);
    EXPECT_EQ(storedRows(c.which == Decode::Quad ? planes->pairRgb : planes->quadRgb), std::set<std::int32_t>{});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Mode6DecodeGuard,
    testing::Values(GuardCase{Decode::Quad, 4, 100, {}}, GuardCase{Decode::Quad, 3, 21, {}},
                    GuardCase{Decode::Quad, 3, 310, {}}, GuardCase{Decode::Quad, 3, 22, {0, 1}},
                    GuardCase{Decode::Quad, 3, 309, {574, 575}}, GuardCase{Decode::Quad, 511, 22, {0, 1}},
                    GuardCase{Decode::Pair, 4, 100, {}}, GuardCase{Decode::Pair, 3, 21, {}},
                    GuardCase{Decode::Pair, 3, 306, {}}, GuardCase{Decode::Pair, 3, 22, {4, 5}},
                    GuardCase{Decode::Pair, 3, 305, {570, 571}}));

TEST_F(Mode6Decode, QuadDecodeStoresLumaAndChangeInTheCellsOfItsPixels) {
    const auto planes = markedPlanes();
    decodeQuadLine(source, *planes, 3, 22);
    for (const std::int32_t row : {0, 1}) {
        // The colour plane tells which cells were decoded, because the luma planes have no marker
        // of their own.
        for (const std::int32_t x : storedColumns(planes->quadRgb, row)) {
            const std::int32_t i = x + kPlaneWidth * row;
            // Zero luma could not be told from a cell never written, so the made-up lines have to
            // give a nonzero value in each of these cells.
            EXPECT_NE(planes->quadLuma.load(i), 0) << "cell " << i;
            // The first decode compares against the starting content, zero.
            EXPECT_EQ(planes->lumaChange.load(i), std::abs(planes->quadLuma.load(i))) << "cell " << i;
        }
    }
    EXPECT_EQ(test::writtenRows(planes->quadLuma), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(test::writtenRows(planes->lumaChange), (std::vector<std::int32_t>{0, 1}));
}

TEST_F(Mode6Decode, LumaChangeIsTheDistanceFromWhatTheCellHeldKeptTo16Bits) {
    Mode6Planes planes;
    decodeQuadLine(source, planes, 3, 100);
    // Keeps the luma of the first decode as the reference for the preset planes below, which
    // decode the same lines.
    std::vector<std::int16_t> luma(static_cast<std::size_t>(planes.quadLuma.size()));
    for (std::int32_t i = 0; i < planes.quadLuma.size(); ++i) luma[static_cast<std::size_t>(i)] = planes.quadLuma.load(i);

    // The same lines again: no change anywhere.
    decodeQuadLine(source, planes, 3, 100);
    // The first decode left nonzero changes here, so this also shows that a distance of zero is
    // written over the old value and not skipped.
    EXPECT_EQ(test::writtenRows(planes.lumaChange), std::vector<std::int32_t>{});

    // From a cell that held -32768 the distance passes 32767 and keeps its low 16 bits.
    Mode6Planes preset;
    for (std::int32_t i = 0; i < preset.quadLuma.size(); ++i) preset.quadLuma.store(i, -32768);
    decodeQuadLine(source, preset, 3, 100);
    int checked = 0;
    for (std::int32_t i = 0; i < preset.quadLuma.size(); ++i) {
        if (preset.quadLuma.load(i) == -32768) continue;
        // Worked out in 32 bits and then cut: a luma of 100 gives 32868, kept as -32668, while a
        // luma of -100 gives 32668, which still fits.
        const std::int32_t distance = luma[static_cast<std::size_t>(i)] + 32768;
        EXPECT_EQ(preset.quadLuma.load(i), luma[static_cast<std::size_t>(i)]);
        EXPECT_EQ(preset.lumaChange.load(i), static_cast<std::int16_t>(distance)) << "cell " << i;
        ++checked;
    }
    // Keeps the test from passing with nothing compared, since cells still at the preset value are
    // skipped.
    EXPECT_GT(checked, 200);
}

TEST_F(Mode6Decode, PairDecodeOfLine22FillsRows5And4AndItsPass1ExtraCells) {
    // Sampling positions 7 (slot 3) and 20 (slot 4) put pass 0 at columns 8k + 1 and
    // pass 1 at 8k + 5 of set 0; set 1 lies 15 position units earlier.
    for (const std::int32_t line : {23, 25}) {
        // The pair decode of line n reads lines n + 1 and n + 3, here 23 and 25. Both get the same
        // position, so the expected columns hold whichever of the two sets them.
        fields.decoder.store.at(3, line).samplePosition = 7;
        fields.decoder.store.at(4, line).samplePosition = 20;
    }
    const auto planes = markedPlanes();
    decodePairLine(source, *planes, 3, 22);
    ASSERT_EQ(storedRows(planes->pairRgb), (std::set<std::int32_t>{4, 5}));

    std::set<std::int32_t> row4;  // pass 1: x, and the extra cell x + 2
    std::set<std::int32_t> row5;  // pass 0: x; pass 1: the extra cell x + 1
    for (std::int32_t k = 0; k < 59; ++k) {
        for (const std::int32_t hOffset : {7, 7 - 15}) {
            const std::int32_t x = (hOffset + 32 * k) / 4;
            // Set 1 starts at 7 - 15 = -8, which is column -2 at k = 0 and is dropped; from k = 1
            // on it gives 8k - 2.
            if (x >= 0) row5.insert(x);
        }
        for (const std::int32_t hOffset : {20, 20 - 15}) {
            const std::int32_t x = (hOffset + 32 * k) / 4;
            row4.insert(x);
            // The largest column is 8 * 58 + 5 + 2 = 471, the last of the row, so the expected
            // sets need no upper limit.
            row4.insert(x + 2);
            row5.insert(x + 1);
        }
    }
    EXPECT_EQ(storedColumns(planes->pairRgb, 4), row4);
    EXPECT_EQ(storedColumns(planes->pairRgb, 5), row5);
    // The extra cells carry the pixel of their pass-1 cell (last set: column 8k + 1 + 2 of row 4).
    for (std::int32_t k = 0; k < 59; ++k) {
        // Gives column 8k + 1, with its copy at 8k + 3. Set 0 writes columns 8k + 5 and 8k + 7 of
        // this row, so it overwrites neither.
        const std::int32_t x = (5 + 32 * k) / 4;
        EXPECT_EQ(planes->pairRgb.load(x + 2 + kPlaneWidth * 4), planes->pairRgb.load(x + kPlaneWidth * 4));
    }
    EXPECT_EQ(test::writtenRows(planes->quadLuma), std::vector<std::int32_t>{});
    EXPECT_EQ(test::writtenRows(planes->lumaChange), std::vector<std::int32_t>{});
}

TEST_F(Mode6Decode, PairRowsOutsideFourTo571AreNeverWritten) {
    const auto planes = markedPlanes();
    for (std::int32_t line = 0; line <= 340; ++line) {
        decodeQuadLine(source, *planes, 3, line);
        decodePairLine(source, *planes, 3, line);
    }
    EXPECT_EQ(storedRows(planes->pairRgb), rowRange(4, 571));
    EXPECT_EQ(storedRows(planes->quadRgb), rowRange(0, 575));
}

struct ColumnCase {
    std::int32_t secondSetOffset;
    bool column0;  // whether set 1, with hOffset 4 - offset at p = 0, stores column 0
};
void PrintTo(const ColumnCase& c, std::ostream* out) { *out << "secondSetOffset " << c.secondSetOffset; }

class Mode6DecodeColumn : public testing::TestWithParam<ColumnCase> {};

// Builds its own store because the offset is fixed when the store is constructed.
TEST_P(Mode6DecodeColumn, ColumnTruncatesTowardZero) {
    const ColumnCase c = GetParam();
    test::StoredFields fields(c.secondSetOffset);
    fields.fill(0, 15);
    // These are all four slots a quad decode at a = 3 reads, so no pass can bring in another
    // position.
    for (const std::int32_t slot : {3, 4, 7, 8}) fields.decoder.store.at(slot, 22).samplePosition = 4;
    const ImageAdjust adjust;
    const auto planes = markedPlanes();
    decodeQuadLine(Mode6Source{fields.decoder, adjust, fields.live()}, *planes, 3, 22);
    // Set 0 starts at column 1 (hOffset 4), so only set 1 can reach column 0.
    EXPECT_EQ(storedColumns(planes->quadRgb, 1).count(0), c.column0 ? 1u : 0u);
    // Shows that the decode ran, so a missing column 0 in the last case is not just an empty row.
    EXPECT_EQ(storedColumns(planes->quadRgb, 1).count(1), 1u);
}

// Offsets 5 and 7 start set 1 at -1 and -3, which divided by 4 truncate to column 0, where
// rounding down would give -1 and lose the cell. Offset 8 gives -4 / 4 = -1, which is dropped.
INSTANTIATE_TEST_SUITE_P(Offsets, Mode6DecodeColumn,
                         testing::Values(ColumnCase{5, true}, ColumnCase{7, true}, ColumnCase{8, false}));

TEST_F(Mode6Decode, ColumnsPast471AreDroppedNotWrappedIntoTheNextRow) {
    // A foreign sampling position (up to 255 in a broken stream) pushes the last positions off the row.
    for (const std::int32_t slot : {3, 4, 7, 8}) fields.decoder.store.at(slot, 22).samplePosition = 40;
    const auto planes = markedPlanes();
    decodeQuadLine(source, *planes, 3, 22);
    // Column 474 of row 1, if wrapped, would land in column 2 of row 2 and add a third row here.
    EXPECT_EQ(storedRows(planes->quadRgb), (std::set<std::int32_t>{0, 1}));
    // Set 0 ends at (40 + 1856) / 4 = 474, dropped; set 1, 15 units earlier, at 470.
    EXPECT_EQ(*storedColumns(planes->quadRgb, 1).rbegin(), (40 - 15 + 1856) / 4);
    // Column 466, at k = 57, is the last of set 0 that fits, so only the position past the edge is
    // lost and not the rest of its set.
    EXPECT_EQ(storedColumns(planes->quadRgb, 1).count((40 + 1824) / 4), 1u);
}

struct SourceCase {
    Decode which;
    std::int32_t a;
    std::int32_t line;
    std::int32_t changedSlot;
    std::int32_t changedLine;
    bool matters;
};
void PrintTo(const SourceCase& c, std::ostream* out) {
    *out << (c.which == Decode::Quad ? "quad" : "pair") << " (" << c.a << ", " << c.line << ") with (" << c.changedSlot
         << ", " << c.changedLine << ") changed";
}

class Mode6DecodeSource : public Mode6Decode, public testing::WithParamInterface<SourceCase> {};

// Decodes, changes one stored record and decodes again; the planes may differ only if that record
// is among those read. Only the samples and the burst phase are replaced, so the record keeps its
// sampling position.
TEST_P(Mode6DecodeSource, ReadsExactlyItsFourStoredLines) {
    const SourceCase c = GetParam();
    Mode6Planes before;
    decode(c.which, source, before, c.a, c.line);
    LineRecord& changed = fields.decoder.store.at(c.changedSlot, c.changedLine);
    const LineRecord other = test::madeUpLine(c.changedSlot, c.changedLine, 99);
    changed.packed = other.packed;
    changed.burstPhase = other.burstPhase;
    // Needs fresh planes: the luma change depends on what the cells held before, so reusing the
    // first ones would alter the result even with the same input.
    Mode6Planes after;
    decode(c.which, source, after, c.a, c.line);
    EXPECT_EQ(!test::samePlanes(before, after), c.matters);
}

// The false cases sit right beside the lines that are read, in slot or in line, so a decode that
// reads one field or line too far fails here.
INSTANTIATE_TEST_SUITE_P(
    Fields, Mode6DecodeSource,
    testing::Values(
        // Slot 3 of the pass at s = 9 decodes from fields 3, 4, 7 and 8.
        SourceCase{Decode::Quad, 3, 100, 3, 100, true}, SourceCase{Decode::Quad, 3, 100, 4, 100, true},
        SourceCase{Decode::Quad, 3, 100, 7, 100, true}, SourceCase{Decode::Quad, 3, 100, 8, 100, true},
        SourceCase{Decode::Quad, 3, 100, 5, 100, false}, SourceCase{Decode::Quad, 3, 100, 6, 100, false},
        SourceCase{Decode::Quad, 3, 100, 9, 100, false}, SourceCase{Decode::Quad, 3, 100, 3, 101, false},
        // Slot 511 wraps: its pair partners four slots on are 3 and 4.
        SourceCase{Decode::Quad, 511, 100, 3, 100, true}, SourceCase{Decode::Quad, 511, 100, 0, 100, true},
        // Line 305 of the pair decode reads lines 306 and 308 of slots 3 and 4.
        SourceCase{Decode::Pair, 3, 305, 3, 306, true}, SourceCase{Decode::Pair, 3, 305, 4, 306, true},
        SourceCase{Decode::Pair, 3, 305, 3, 308, true}, SourceCase{Decode::Pair, 3, 305, 4, 308, true},
        SourceCase{Decode::Pair, 3, 305, 3, 307, false}, SourceCase{Decode::Pair, 3, 305, 3, 305, false},
        SourceCase{Decode::Pair, 3, 305, 7, 306, false}));

TEST_F(Mode6Decode, StoredLinesAreOnlyRead) {
    // Has to be a copy, as a reference would be compared with itself below.
    const LineRecord before = fields.decoder.store.at(4, 100);
    Mode6Planes planes;
    decodeQuadLine(source, planes, 3, 100);
    decodePairLine(source, planes, 3, 98);
    const LineRecord& after = fields.decoder.store.at(4, 100);
    EXPECT_EQ(after.hOffset, before.hOffset);
    EXPECT_EQ(after.startPhase, before.startPhase);
    EXPECT_EQ(after.samplePtr.set, before.samplePtr.set);
}

}  // namespace
}  // namespace quorvix
