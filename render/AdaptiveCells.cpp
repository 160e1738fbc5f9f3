/*
 * Folds one field at a time into the per-cell sums: each line goes to the lane code of the chosen
 * path, while suspect marking and the field totals run here one cell or line at a time. The stages
 * meet in the per-line error records, which testLines fills, decideAndUpdate reads and extends,
 * and finishField tallies and clears. A line's update also reads the errors of the lines above and
 * below and overwrites the fits they were measured against, so testing has to be complete for
 * those lines before any updating starts.
 */
#include "render/AdaptiveCells.h"

#include <algorithm>

#include "render/AdaptiveCellsLanes.h"

namespace quorvix {

CellHistory::CellHistory(std::size_t size) {
    for (CellDoubles* column : {&w, &a, &b, &aa, &ab, &bb, &s, &sa, &sb, &ss, &q2, &fitY, &fitU, &fitV, &scatter, &bothPhases, &wobble})
        column->assign(size, 0.0);
    // No field has this number, so a new cell never passes for one that has just changed.
    changedAt.assign(size, static_cast<double>(kNever));
}

CellColumns::CellColumns(const AdaptivePattern& pattern) {
    const std::size_t size = pattern.cellArraySize();
    for (CellValues* column : {&m11, &m12, &m22, &r1, &r2, &weight, &aMean, &bMean, &sMean, &lumaBefore, &newest, &newestA,
                               &newestB, &visits, &suspect, &exists})
        column->assign(size, 0.0f);
    lastVisit.assign(size, static_cast<double>(kNever));
    // Only real cells get a 1; the pads keep the 0 assigned above.
    for (std::int32_t row = 0; row < kPictureRows; ++row)
        for (std::int32_t j = 0; j < pattern.cellsPerRow(); ++j) exists[pattern.cellAt(row, j)] = 1.0f;
}

AdaptiveCells::AdaptiveCells(const AdaptivePattern& pattern, LanePath path)
    : pattern_(pattern),
      path_(path),
      history_(pattern.cellArraySize()),
      columns_(pattern),
      comb_(pattern.cellArraySize()),
      latest_(pattern.cellArraySize()),
      errors_(kFieldLines) {}

// Each line writes only its own error record and reads the cells unchanged, so disjoint ranges can
// run at once.
void AdaptiveCells::testLines(const AdaptiveField& field, const CellParameters& parameters, std::int32_t first,
                              std::int32_t last) {
    for (std::int32_t line = first; line < last; ++line) {
        const LineData data{pattern_, history_, columns_, comb_, latest_, errors_, field, line, parameters.noise2};
        switch (path_) {
#if defined(QUORVIX_AVX512_PATH)
        case LanePath::Avx512:
            adaptiveTestLineAvx512(data);
            break;
#endif
#if defined(QUORVIX_AVX2_PATH)
        case LanePath::Avx2:
            adaptiveTestLineAvx2(data);
            break;
#endif
        // Also reached when the chosen path's case is not compiled in.
        default:
            testLineLanes<Lanes<2>>(data);
            break;
        }
    }
}

void AdaptiveCells::decideAndUpdate(const AdaptiveField& field, std::int32_t first, std::int32_t last) {
    for (std::int32_t line = first; line < last; ++line) {
        // The noise is 0 because only the test stage reads it.
        const LineData data{pattern_, history_, columns_, comb_, latest_, errors_, field, line, 0.0};
        switch (path_) {
#if defined(QUORVIX_AVX512_PATH)
        case LanePath::Avx512:
            adaptiveUpdateLineAvx512(data);
            break;
#endif
#if defined(QUORVIX_AVX2_PATH)
        case LanePath::Avx2:
            adaptiveUpdateLineAvx2(data);
            break;
#endif
        default:
            updateLineLanes<Lanes<2>>(data);
            break;
        }
        // Has to follow the line's update, which sets the visit and change fields and the change
        // count read here.
        markSuspectsOfLine(field, line);
    }
}

void AdaptiveCells::finishField(const AdaptiveField& field) {
    std::uint8_t classes = 0;
    for (std::int32_t line = 0; line < kFieldLines; ++line) {
        const AdaptiveLine& l = field.lines[static_cast<std::size_t>(line)];
        LineErrors& e = errors_[static_cast<std::size_t>(line)];
        testedBefore_ += static_cast<std::int64_t>(e.tested);
        changedBefore_ += static_cast<std::int64_t>(e.changed);
        // Cleared once added, so the running totals take each count a single time.
        e.tested = 0.0;
        e.changed = 0.0;
        if (!l.present) continue;
        // With 59 samples to a line, a run starting at block -58 still has its last sample in
        // block 0 and counts, while one at -59 does not. Classes 2 and 5 give the bits 4 + 32 =
        // 36.
        for (const CellRun& run : l.cells)
            // A run with a sample inside the row's blocks.
            if (run.firstBlock < kSamplesPerLine && run.firstBlock + kSamplesPerLine > 0)
                classes = static_cast<std::uint8_t>(classes | 1u << run.cls);
    }
    newest_[static_cast<std::size_t>(field.parity)] = field.index;
    fresh_[static_cast<std::size_t>(field.parity)] = classes;
}

void AdaptiveCells::markSuspectsOfLine(const AdaptiveField& field, std::int32_t line) {
    if (!field.lines[static_cast<std::size_t>(line)].present || errors_[static_cast<std::size_t>(line)].changed == 0.0) return;
    const std::int32_t perRow = pattern_.cellsPerRow();
    // Half a 32-column period either side: a field samples each row 16 columns apart (or
    // about), so this reaches the unvisited cells up to the field's next samples, which were
    // tested themselves; further, it kept still background beside a moving edge from the picture.
    const std::int32_t reach = pattern_.classes / 2;
    const std::int32_t row = pictureRow(field.parity, line + kFirstPictureLine);
    const auto visited = static_cast<double>(field.index);
    // The changes of this field along the row, then each unvisited cell within reach of one.
    const auto changedNow = [&](std::int32_t j) {
        const std::size_t at = pattern_.cellAt(row, j);
        return columns_.lastVisit[at] == visited && history_.changedAt[at] == visited;
    };
    // Just out of reach of column 0: with a reach of 4 this is -5, a distance of 5. The backward
    // scan's start value does the same past the row's right end.
    std::int32_t lastChange = -(reach + 1);
    std::array<std::int32_t, kMaxCellsPerRow> nextChange;
    for (std::int32_t j = perRow - 1, next = perRow + reach + 1; j >= 0; --j) {
        if (changedNow(j)) next = j;
        nextChange[static_cast<std::size_t>(j)] = next;
    }
    // The backward scan has already stored the nearest change at or after each cell, so one
    // forward pass sees both sides.
    for (std::int32_t j = 0; j < perRow; ++j) {
        const std::size_t at = pattern_.cellAt(row, j);
        if (columns_.lastVisit[at] == visited) {
            if (changedNow(j)) lastChange = j;
            continue;
        }
        if (j - lastChange <= reach || nextChange[static_cast<std::size_t>(j)] - j <= reach) columns_.suspect[at] = 1.0f;
    }
}

}  // namespace quorvix
