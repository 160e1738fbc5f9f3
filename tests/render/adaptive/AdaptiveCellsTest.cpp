// The adaptive picture's cells: the fit of a cell's samples, and the motion test of a field's
// samples against what the cells hold (which cells start again, which become suspect).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/AdaptiveCells.h"
#include "tests/render/adaptive/AdaptiveFields.h"

namespace quorvix::test {
namespace {

// The cells after `fields` fields of `scene`, each taken as the renderer takes it.
struct Fed {
    explicit Fed(const AdaptivePattern& pattern) : cells(pattern) {}
    void take(const AdaptiveField& field, double noise2 = 0.0) {
        cells.testLines(field, CellParameters{noise2}, 0, kFieldLines);
        cells.decideAndUpdate(field, 0, kFieldLines);
        cells.finishField(field);
    }
    AdaptiveCells cells;
};

SceneValue stillScene(std::int32_t row, std::int32_t column) {
    // A ramp across, stripes down, and some colour.
    return {300.0 + 0.5 * column + 40.0 * ((row / 6) % 2), 60.0, -30.0};
}

// A flat scene's cells after `fields` fields, the latest frame's colour set to (u0, v0).
Fed flatCells(const SceneValue& truth, double u0, double v0, std::int64_t fields) {
    Fed fed(kSixPattern);
    std::fill(fed.cells.latest().u.begin(), fed.cells.latest().u.end(), static_cast<float>(u0));
    std::fill(fed.cells.latest().v.begin(), fed.cells.latest().v.end(), static_cast<float>(v0));
    for (std::int64_t f = 0; f < fields; ++f)
        fed.take(madeUpField(kSixPattern, f, [truth](std::int32_t, std::int32_t) { return truth; }, 1.0));
    return fed;
}

TEST(AdaptiveCells, ACellFitsItsLumaAndTheColourAlongItsPhasesTheLatestFrameTheRest) {
    // Mode 6's schedule visits a cell every four fields, its phase turned half a cycle each
    // time: along that phase its samples say what the colour is, across it nothing, and the
    // fit takes the colour of the latest frame there (and, lightly, along it too).
    const SceneValue truth{500.0, -120.0, 80.0};
    // With one phase a cell cannot predict: nothing is tested until each has had two visits.
    EXPECT_EQ(flatCells(truth, 0.0, 0.0, 8).cells.samplesTested(), 0);
    const Fed agreeing = flatCells(truth, truth.u, truth.v, 12);
    const Fed other = flatCells(truth, -40.0, 30.0, 12);
    EXPECT_GT(agreeing.cells.samplesTested(), 0);
    EXPECT_EQ(agreeing.cells.changesFound(), 0);
    const AdaptiveField last = madeUpField(kSixPattern, 11, [truth](std::int32_t, std::int32_t) { return truth; }, 1.0);
    for (const std::int32_t line : {0, 140, 286}) {
        const AdaptiveLine& l = last.lines[static_cast<std::size_t>(line)];
        const std::int32_t row = pictureRow(last.parity, line + kFirstPictureLine);
        for (const std::int32_t i : {0, 17, 58}) {
            const double a = l.a[0][static_cast<std::size_t>(kSetPad + i)], b = l.b[0][static_cast<std::size_t>(kSetPad + i)];
            const std::size_t at = kSixPattern.cellAt(row, l.cells[0].cls, l.cells[0].firstBlock + i);
            // Quantised to whole units: half a unit either way.
            const CellHistory& h = agreeing.cells.history();
            ASSERT_EQ(h.bothPhases[at], 1.0);
            EXPECT_NEAR(h.fitY[at], truth.y, 0.5) << line << " " << i;
            EXPECT_NEAR(h.fitU[at], truth.u, 0.5);
            EXPECT_NEAR(h.fitV[at], truth.v, 0.5);
            const CellHistory& o = other.cells.history();
            EXPECT_NEAR(o.fitU[at] * -b + o.fitV[at] * a, -40.0 * -b + 30.0 * a, 0.5) << "across: the latest frame's";
            const double along = truth.u * a + truth.v * b, tie = -40.0 * a + 30.0 * b;
            EXPECT_NEAR(o.fitU[at] * a + o.fitV[at] * b, along, 0.15 * std::abs(along - tie) + 0.5) << "along: the samples'";
        }
    }
}

TEST(AdaptiveCells, AStillSceneIsNeverTakenForMotion) {
    Fed fed(kSixPattern);
    for (std::int64_t f = 0; f < 24; ++f) fed.take(madeUpField(kSixPattern, f, stillScene));
    EXPECT_GT(fed.cells.samplesTested(), 100000);
    EXPECT_EQ(fed.cells.changesFound(), 0);
    // Every cell has had both phases and two or more visits since it began.
    const CellColumns& c = fed.cells.columns();
    for (std::int32_t row = 0; row < kPictureRows; ++row)
        for (std::int32_t j = 0; j < kSixPattern.cellsPerRow(); ++j) {
            const std::size_t at = kSixPattern.cellAt(row, j);
            ASSERT_GE(c.visits[at], 2.0f) << row << " " << j;
            ASSERT_EQ(c.suspect[at], 0.0f);
        }
}

TEST(AdaptiveCells, AChangedRegionStartsAgainAndItsUnvisitedNeighboursAreSuspect) {
    Fed fed(kSixPattern);
    for (std::int64_t f = 0; f < 16; ++f) fed.take(madeUpField(kSixPattern, f, stillScene));
    // Field 16 (even rows) brightens columns 800..959 of rows 200..299 by 400.
    const auto changed = [](std::int32_t row, std::int32_t column) {
        SceneValue v = stillScene(row, column);
        if (row >= 200 && row < 300 && column >= 800 && column < 960) v.y += 400.0;
        return v;
    };
    const AdaptiveField field = madeUpField(kSixPattern, 16, changed);
    const std::int64_t before = fed.cells.changesFound();
    fed.take(field);
    EXPECT_GT(fed.cells.changesFound(), before);
    const CellColumns& c = fed.cells.columns();
    for (std::int32_t row = 0; row < kPictureRows; row += 2)
        for (std::int32_t j = 0; j < kSixPattern.cellsPerRow(); ++j) {
            const std::size_t at = kSixPattern.cellAt(row, j);
            const std::int32_t column = kSixPattern.cellColumn(0, j);
            const bool visited = c.lastVisit[at] == 16.0;
            const bool inside = row >= 202 && row < 298 && column >= 816 && column < 944;
            const bool farOutside = row < 190 || row >= 310 || column < 740 || column >= 1020;
            if (visited && inside) {
                EXPECT_EQ(c.visits[at], 1.0f) << "a changed cell starts again: " << row << " " << j;
            }
            if (visited && farOutside) {
                EXPECT_GT(c.visits[at], 1.0f) << "an unchanged cell goes on: " << row << " " << j;
            }
            if (!visited && inside) {
                EXPECT_EQ(c.suspect[at], 1.0f) << "beside a change: " << row << " " << j;
            }
            if (!visited && farOutside) {
                EXPECT_EQ(c.suspect[at], 0.0f) << row << " " << j;
            }
            // Along the row, an unvisited cell is suspect just where a cell this field found
            // changed lies within 16 columns, up to the field's next samples: further on they
            // were tested themselves.
            if (!visited) {
                bool changeNear = false;
                for (std::int32_t k = 0; k < kSixPattern.cellsPerRow(); ++k) {
                    const std::size_t near = kSixPattern.cellAt(row, k);
                    changeNear = changeNear || (c.lastVisit[near] == 16.0 && fed.cells.history().changedAt[near] == 16.0 &&
                                                std::abs(kSixPattern.cellColumn(0, k) - column) <= 16);
                }
                EXPECT_EQ(c.suspect[at], changeNear ? 1.0f : 0.0f) << "within reach of a change: " << row << " " << j;
            }
        }
    // The next visit of a suspect cell clears it.
    fed.take(madeUpField(kSixPattern, 17, changed));
    fed.take(madeUpField(kSixPattern, 18, changed));
    for (std::int32_t j = 0; j < kSixPattern.cellsPerRow(); ++j) {
        const std::size_t at = kSixPattern.cellAt(250, j);
        if (c.lastVisit[at] == 18.0) {
                EXPECT_EQ(c.suspect[at], 0.0f) << j;
            }
    }
}

TEST(AdaptiveCells, OneSampleFarOffStartsItsCellAgainAlone) {
    Fed fed(kSixPattern);
    for (std::int64_t f = 0; f < 16; ++f) fed.take(madeUpField(kSixPattern, f, stillScene));
    AdaptiveField field = madeUpField(kSixPattern, 16, stillScene);
    AdaptiveLine& line = field.lines[100];
    line.value[0][kSetPad + 30] += 1500.0;
    const std::int32_t row = pictureRow(0, 100 + kFirstPictureLine);
    fed.take(field);
    EXPECT_EQ(fed.cells.changesFound(), 1);
    EXPECT_EQ(fed.cells.columns().visits[kSixPattern.cellAt(row, line.cells[0].cls, line.cells[0].firstBlock + 30)], 1.0f);
}

TEST(AdaptiveCells, ChangesHiddenInTheNoiseAreNotTakenForMotion) {
    // Noise of 8 ADC units on every sample, which the cells are told of.
    Fed fed(kSixPattern);
    std::uint32_t state = 12345;
    const auto noisy = [&state](std::int32_t row, std::int32_t column) {
        SceneValue v = stillScene(row, column);
        state = state * 1664525u + 1013904223u;
        v.y += 8.0 * ((static_cast<double>(state >> 8) / 16777216.0) - 0.5) * 3.46;  // uniform, sd 8
        return v;
    };
    for (std::int64_t f = 0; f < 40; ++f) fed.take(madeUpField(kSixPattern, f, noisy, 4.0), 64.0);
    EXPECT_LE(fed.cells.changesFound(), fed.cells.samplesTested() / 10000);  // at most 0.01 %
}

}  // namespace
}  // namespace quorvix::test
