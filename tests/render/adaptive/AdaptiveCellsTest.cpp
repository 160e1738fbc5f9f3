// The adaptive picture's cells: the fit of a cell's sums, and the motion test of a field's
// samples against what the cells hold (which cells start again, which become suspect).
#include <gtest/gtest.h>

#include <cmath>

#include "render/AdaptiveCells.h"
#include "tests/render/adaptive/AdaptiveFields.h"

namespace quorvix::test {
namespace {

CellSums sumsOf(std::initializer_list<std::array<double, 3>> samples) {  // value, a, b
    CellSums c;
    for (const auto& [s, a, b] : samples) {
        c.w += 1.0;
        c.a += a;
        c.b += b;
        c.aa += a * a;
        c.ab += a * b;
        c.bb += b * b;
        c.s += s;
        c.sa += s * a;
        c.sb += s * b;
        c.ss += s * s;
    }
    return c;
}

TEST(CellFit, SolvesLumaAndColourOfSamplesAtThreePhases) {
    const double y = 700.0, u = -120.0, v = 45.0;
    const CellSums c = sumsOf({{y + u * std::sin(0.3) + v * std::cos(0.3), std::sin(0.3), std::cos(0.3)},
                {y + u * std::sin(2.1) + v * std::cos(2.1), std::sin(2.1), std::cos(2.1)},
                {y + u * std::sin(4.4) + v * std::cos(4.4), std::sin(4.4), std::cos(4.4)}});
    const CellFit fit = fitCell(c, 0.0, 0.0, 0.0);
    EXPECT_NEAR(fit.y, y, 1e-9);
    EXPECT_NEAR(fit.u, u, 1e-9);
    EXPECT_NEAR(fit.v, v, 1e-9);
}

TEST(CellFit, TwoOppositePhasesGiveLumaAndTheColourAlongThemTheTieTheRest) {
    // Along the phase (a, b) = (0.6, 0.8) the samples say U a + V b = 100; across it they say
    // nothing, and the tie puts the colour there.
    const double a = 0.6, b = 0.8;
    const CellSums c = sumsOf({{500.0 + 100.0, a, b}, {500.0 - 100.0, -a, -b}});
    EXPECT_TRUE(seenBothPhases(c));
    EXPECT_FALSE(seenBothPhases(sumsOf({{600.0, a, b}, {610.0, a, b}})));
    const CellFit fit = fitCell(c, 1e-6, 0.0, 0.0);
    EXPECT_NEAR(fit.y, 500.0, 1e-3);
    EXPECT_NEAR(fit.u * a + fit.v * b, 100.0, 1e-3);
    EXPECT_NEAR(fit.u * -b + fit.v * a, 0.0, 1e-3);  // across: the tie's 0
    // Tied to another colour, the part across the phase moves to it, the luma stays.
    const CellFit tied = fitCell(c, 1e-6, -80.0, 60.0);
    EXPECT_NEAR(tied.y, 500.0, 1e-3);
    EXPECT_NEAR(tied.u * -b + tied.v * a, -80.0 * -b + 60.0 * a, 1e-2);
}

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
    AdaptiveSample& odd = field.lines[100][30];
    odd.value += 1500.0;
    const std::int32_t row = pictureRow(0, 100 + kFirstPictureLine);
    fed.take(field);
    EXPECT_EQ(fed.cells.changesFound(), 1);
    EXPECT_EQ(fed.cells.columns().visits[kSixPattern.cellAt(row, odd.cell)], 1.0f);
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
