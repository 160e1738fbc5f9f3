/*
 * Builds the tables that the lane code reads, and runs that code over ranges of rows. The
 * constructor works out, for each pixel class of either row parity, which cells it reads, as
 * offsets that hold for any block. Each frame then needs prepare, cellRows over every row, and
 * pixelRows, in that order: prepare marks where anything may move, cellRows fills out_ and the
 * cells' latest values, and pixelRows reads both. Within a stage, calls on separate rows write
 * separate memory.
 */
#include "render/AdaptiveFrame.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "render/AdaptiveFrameLanes.h"
#include "render/AdaptiveWeights.h"

namespace quorvix {

namespace {

// The order of the entries matters: an entry's index picks the block of moving kernels fitted for
// it, in the constructor and in pixelRowLanes alike.
std::span<const AdaptiveFreshClasses> freshConfigs(const AdaptivePattern& pattern) {
    if (pattern.classes == 4) return kSixFresh;
    return kThreeFresh;
}

// A cell `offset` cells on from the first of a block, as class and block shift.
CellTap tapOf(const AdaptivePattern& pattern, std::int32_t row, std::int32_t offset, double weight) {
    // Division rounded down, so that the class stays within 0..classes - 1 for cells to the left
    // too. With 4 classes, offset -1 gives shift -1 and class 3, -4 gives shift -1 and class 0,
    // and 5 gives shift 1 and class 1.
    const std::int32_t shift = offset >= 0 ? offset / pattern.classes : -((pattern.classes - 1 - offset) / pattern.classes);
    const std::int32_t cls = offset - shift * pattern.classes;
    // A class's blocks lie next to each other in memory, so a block on is one element and a class
    // on is kClassStride. The sum is added to cellAt(row, 0, block) and holds for every block.
    return {row, cls, shift, weight, row * pattern.rowStride() + cls * kClassStride + shift};
}

std::vector<CellTap> tapsOf(const AdaptivePattern& pattern, const AdaptiveKernel& kernel, const AdaptiveTap* taps) {
    std::vector<CellTap> out;
    for (std::int32_t t = 0; t < kernel.count; ++t) {
        const AdaptiveTap& tap = taps[kernel.first + t];
        out.push_back(tapOf(pattern, tap.row, tap.cell, tap.weight));
    }
    return out;
}

// The cells of a row of `parity` from one block before to one after a block's first, with
// their columns relative to that block.
struct NearCell {
    std::int32_t offset;
    double column;
};
std::vector<NearCell> nearCells(const AdaptivePattern& pattern, std::int32_t parity) {
    std::vector<NearCell> cells;
    for (std::int32_t offset = -pattern.classes; offset < 2 * pattern.classes; ++offset) {
        const CellTap tap = tapOf(pattern, 0, offset, 0.0);
        cells.push_back({offset, 32.0 * tap.shift + pattern.column[static_cast<std::size_t>(parity)][static_cast<std::size_t>(tap.cls)]});
    }
    return cells;
}

AdaptiveFrame::ColourBracket bracketOf(const AdaptivePattern& pattern, std::int32_t parity, double column) {
    const std::vector<NearCell> cells = nearCells(pattern, parity);
    // Takes the last cell at or before the column, which needs the cells in ascending columns. The
    // block before and the block after are in the list so that a pixel near either end of its
    // block still finds a cell on both sides.
    std::size_t left = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].column <= column) left = i;
    const std::size_t right = left + 1;
    const CellTap l = tapOf(pattern, 0, cells[left].offset, 0.0);
    const CellTap r = tapOf(pattern, 0, cells[right].offset, 0.0);
    // The fraction is the right cell's share: between cells at columns 4 and 12, column 6 gives
    // 0.25.
    return {l.offset, r.offset, (column - cells[left].column) / (cells[right].column - cells[left].column)};
}

// A cell row's pads take its first and last block's values, so that the pixels at the
// picture's edges read the edge cells where their kernels reach past them.
void fillPads(const AdaptivePattern& pattern, std::int32_t row, std::initializer_list<CellValues*> arrays) {
    for (CellValues* values : arrays)
        for (std::int32_t cls = 0; cls < pattern.classes; ++cls) {
            float* run = values->data() + pattern.cellAt(row, cls, 0);
            // This must follow the row's lanes, which run in whole groups and so store past block
            // 58 (up to block 63 with 8 lanes). The fill replaces those values, so the pads do not
            // depend on the lane width.
            std::fill(run - kCellPad, run, run[0]);
            std::fill(run + kSamplesPerLine, run + kSamplesPerLine + kCellPad + 4, run[kSamplesPerLine - 1]);
        }
}

}  // namespace

// Only a reference to the pattern is kept, so it must outlive the frame. All the plans are made
// here, once, since they depend on the pattern alone.
AdaptiveFrame::AdaptiveFrame(const AdaptivePattern& pattern, LanePath path)
    : pattern_(pattern),
      path_(path),
      out_(pattern.cellArraySize()),
      motionAround_(static_cast<std::size_t>(kPictureRows * kAroundStride)),
      notStillNear_(static_cast<std::size_t>(kPictureRows * kSamplesPerLine)),
      rowMoves_(static_cast<std::size_t>(kPictureRows)) {
    const bool six = pattern.classes == 4;
    const std::int32_t perBlock = 32 / pattern.columnsPerPixel;
    const AdaptiveKernel* stillKernels = six ? kSixStillKernels : kThreeStillKernels;
    const AdaptiveTap* stillTaps = six ? kSixStillTaps : kThreeStillTaps;
    const AdaptiveKernel* movingKernels = six ? kSixMovingKernels : kThreeMovingKernels;
    const AdaptiveTap* movingTaps = six ? kSixMovingTaps : kThreeMovingTaps;
    const std::size_t configs = freshConfigs(pattern).size();
    // pixelRowLanes finds a plan at (y & 1) * perBlock + k, so the parity must stay the outer loop
    // and the pixel class the inner one.
    for (std::int32_t parity = 0; parity < 2; ++parity)
        for (std::int32_t k = 0; k < perBlock; ++k) {
            PixelPlan plan;
            const std::int32_t kernel = parity * perBlock + k;
            plan.still = tapsOf(pattern, stillKernels[kernel], stillTaps);
            // The moving kernels are stored per configuration, each with 2 * perBlock entries.
            // With perBlock 8, configuration 1, parity 1 and k 3 it is entry 16 + 11 = 27.
            for (std::size_t c = 0; c < configs; ++c)
                plan.moving.push_back(tapsOf(pattern, movingKernels[c * 2 * static_cast<std::size_t>(perBlock) + static_cast<std::size_t>(kernel)], movingTaps));
            // The middle of the pixel's columns: at 4 columns a pixel, k = 1 covers columns 4 to 7
            // and gives 5.5.
            const double cx = k * pattern.columnsPerPixel + (pattern.columnsPerPixel - 1) * 0.5;
            std::vector<std::pair<double, CellTap>> fresh;
            for (std::int32_t dr = -1; dr <= 1; ++dr) {
                // The 2 keeps the sum from going negative: parity 0 with dr -1 gives 1.
                const std::int32_t rowParity = (parity + dr + 2) & 1;
                plan.colour[static_cast<std::size_t>(dr + 1)] = bracketOf(pattern, rowParity, cx);
                for (const NearCell& cell : nearCells(pattern, rowParity)) {
                    // A cell a row away is ranked as if 4 columns further. One 0.5 columns off in
                    // the next row (4.5) thus comes after an own-row cell at 4, but before one at
                    // 5.
                    const double distance = std::abs(cell.column - cx);
                    // The moving luma's last resort: the nearest fresh cell, of the pixel's row first.
                    if (distance <= 32.0) fresh.push_back({distance + (dr == 0 ? 0.0 : 4.0), tapOf(pattern, dr, cell.offset, 0.0)});
                }
            }
            // Only the distances are compared. Being stable, the sort leaves equal ones in the
            // order they were added, so the row above goes before the row below and the choice is
            // the same everywhere.
            std::stable_sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [distance, tap] : fresh) plan.freshOrder.push_back(tap);
            // motionAround's reach and the still shortcut rest on the kernels' reach.
            const auto within = [](const std::vector<CellTap>& taps) {
                return std::all_of(taps.begin(), taps.end(), [](const CellTap& tap) {
                    return std::abs(tap.row) <= kStillRowReach && std::abs(tap.shift) <= 1;
                });
            };
            if (!within(plan.still) || !std::all_of(plan.moving.begin(), plan.moving.end(), within))
                throw std::logic_error("adaptive kernels reach further than the frame's shortcuts allow");
            plans_.push_back(std::move(plan));
        }
    // One list per parity and class, at parity * classes + cls, as motionRowLanes looks them up.
    // Each includes the cell itself, at distance 0.
    for (std::int32_t parity = 0; parity < 2; ++parity)
        for (std::int32_t cls = 0; cls < pattern.classes; ++cls) {
            std::vector<CellTap> near;
            const double at = pattern.column[static_cast<std::size_t>(parity)][static_cast<std::size_t>(cls)];
            for (const NearCell& cell : nearCells(pattern, parity))
                if (std::abs(cell.column - at) <= 16.0) near.push_back(tapOf(pattern, 0, cell.offset, 0.0));
            motionCells_.push_back(std::move(near));
        }
    // The cells within 16 columns of each (the pads hold none), as motionRowLanes' blocks reach.
    for (std::int32_t row = 0; row < kPictureRows; ++row)
        for (std::int32_t cls = 0; cls < pattern.classes; ++cls)
            for (std::int32_t block = 0; block < 64; ++block) {
                // At block 0 the taps with shift -1 fall off the row and are not counted. The
                // count is thus smaller at the edges, and the share of moving cells that
                // pixelRowLanes takes from it stays a share of real cells.
                float cells = 0.0f;
                for (const CellTap& tap : motionCells_[static_cast<std::size_t>((row & 1) * pattern.classes + cls)])
                    if (block + tap.shift >= 0 && block + tap.shift < kSamplesPerLine) cells += 1.0f;
                out_.cellsNear[pattern.cellAt(row, cls, block)] = cells;
            }
}

void AdaptiveFrame::prepare(const AdaptiveCells& cells) {
    newest_ = {static_cast<double>(cells.newestField(0)), static_cast<double>(cells.newestField(1))};
    // The older of the two newest fields: with 101 and 100 it is 100, and comb equations of either
    // field then pass the test in cellRowLanes.
    combOldest_ = std::min(newest_[0], newest_[1]);
    // It stays -1 when no entry matches both parities' classes; pixelRowLanes then skips the
    // fitted moving kernel and goes by freshOrder.
    config_ = -1;
    const std::span<const AdaptiveFreshClasses> configs = freshConfigs(pattern_);
    for (std::size_t c = 0; c < configs.size(); ++c) {
        if (configs[c].even == cells.freshClasses(0) && configs[c].odd == cells.freshClasses(1)) config_ = static_cast<std::int32_t>(c);
    }

    // A cell is still as cellRows finds it: a fit, both phases since its reset, not suspect.
    // Each row's blocks with a cell not still, widened along the row, then across the rows.
    const CellColumns& c = cells.columns();
    for (std::int32_t row = 0; row < kPictureRows; ++row) {
        // Blocks 59 to 63 are the run's pads (no cell, so not still), read so that the loop
        // below has a whole number of vectors.
        std::array<std::uint8_t, 64> notStill{};
        for (std::int32_t cls = 0; cls < pattern_.classes; ++cls) {
            const std::size_t first = pattern_.cellAt(row, cls, 0);
            const float* weight = &c.weight[first];
            const float* visits = &c.visits[first];
            const float* suspect = &c.suspect[first];
            // (Without branches, so that the compiler makes it vector code.)
            static_assert(kCellPad + 64 <= kClassStride);
            // The xor turns "still" into "not still", and the or gathers the classes, so one cell
            // that fails marks its whole block. A cell with weight 3, one visit and no suspicion
            // fails on its visits.
            for (std::size_t b = 0; b < notStill.size(); ++b)
                notStill[b] |= static_cast<std::uint8_t>(((weight[b] > 0.0f) & (visits[b] >= 2.0f) & (suspect[b] == 0.0f)) ^ 1);
        }
        // (Counts in a window that slides along the row, and then down each column.)
        std::uint8_t* along = &notStillNear_[static_cast<std::size_t>(row * kSamplesPerLine)];
        // The count starts with blocks 0 to 2, and the step at block 0 adds block 3. At block 4 it
        // adds 7 and drops 0, leaving 1 to 7. The bounds keep out the pads, which are marked not
        // still and would otherwise flag the right edge of every row.
        std::int32_t count = 0;
        for (std::int32_t b = 0; b < kAroundReach; ++b) count += notStill[static_cast<std::size_t>(b)];
        for (std::int32_t block = 0; block < kSamplesPerLine; ++block) {
            if (block + kAroundReach < kSamplesPerLine) count += notStill[static_cast<std::size_t>(block + kAroundReach)];
            if (block - kAroundReach - 1 >= 0) count -= notStill[static_cast<std::size_t>(block - kAroundReach - 1)];
            along[block] = count > 0 ? 1 : 0;
        }
    }
    // The loop below only ever sets these flags, so last frame's must be cleared first.
    std::fill(rowMoves_.begin(), rowMoves_.end(), std::uint8_t{0});
    for (std::int32_t block = 0; block < kSamplesPerLine; ++block) {
        const auto near = [this, block](std::int32_t row) {
            return static_cast<std::int32_t>(notStillNear_[static_cast<std::size_t>(row * kSamplesPerLine + block)]);
        };
        // The same window, now down the column over the rows' widened flags. Together they make a
        // square: a cell not still at row 10, block 20 marks rows 7 to 13, blocks 17 to 23.
        std::int32_t count = 0;
        for (std::int32_t row = 0; row < kAroundReach; ++row) count += near(row);
        for (std::int32_t row = 0; row < kPictureRows; ++row) {
            if (row + kAroundReach < kPictureRows) count += near(row + kAroundReach);
            if (row - kAroundReach - 1 >= 0) count -= near(row - kAroundReach - 1);
            // Blocks 59 to 63 of the stride are never written and keep the 0 they were made with,
            // so a lane group that runs over the row's end is not held from the shortcuts by them.
            motionAround_[static_cast<std::size_t>(row * kAroundStride + block)] = count > 0 ? 1.0f : 0.0f;
            if (count > 0) rowMoves_[static_cast<std::size_t>(row)] = 1;
        }
    }
}

void AdaptiveFrame::cellRows(AdaptiveCells& cells, std::int32_t first, std::int32_t last) {
    const CellRowData data{pattern_, cells.columns(), cells.comb(),  cells.latest(),
                           out_,     newest_,         combOldest_,   cells.columns().exists.data(),
                           motionCells_, motionAround_.data()};
    for (std::int32_t row = first; row < last; ++row) {
        // In each path the motion row comes second, as it reads the still flags that the cell row
        // has just stored for the same row.
        switch (path_) {
#if defined(QUORVIX_AVX512_PATH)
        case LanePath::Avx512:
            adaptiveCellRowAvx512(data, row);
            adaptiveMotionRowAvx512(data, row);
            break;
#endif
#if defined(QUORVIX_AVX2_PATH)
        case LanePath::Avx2:
            adaptiveCellRowAvx2(data, row);
            adaptiveMotionRowAvx2(data, row);
            break;
#endif
        // This also takes a path whose compilation is not built in.
        default:
            cellRowLanes<Lanes<2>>(data, row);
            motionRowLanes<Lanes<2>>(data, row);
            break;
        }
        CellFrameValues& latest = cells.latest();
        // movingNear gets no such pads: where cellsNear counts no cell, a copied edge value would
        // make the edge pixels seem to move.
        fillPads(pattern_, row, {&latest.luma, &latest.u, &latest.v, &out_.still});
        // (A row with no motion near left its moving values, and their pads, as they were.)
        if (rowMoves_[static_cast<std::size_t>(row)] != 0) fillPads(pattern_, row, {&out_.um, &out_.vm, &out_.ym, &out_.fresh});
    }
}

void AdaptiveFrame::pixelRows(const AdaptiveCells& cells, const ColourFactors& colour, Picture& picture,
                              std::int32_t first, std::int32_t last) const {
    // The latest luma and colours are read from the rows about y too, so every cell row must be
    // finished, pads included, before the first pixel row starts.
    const PixelRowData data{pattern_, out_, cells.latest(), plans_, config_, colour, motionAround_.data()};
    for (std::int32_t y = first; y < last; ++y) {
        const std::span<std::uint32_t> row = picture.row(y);
        switch (path_) {
#if defined(QUORVIX_AVX512_PATH)
        case LanePath::Avx512:
            adaptivePixelRowAvx512(data, row, y);
            break;
#endif
#if defined(QUORVIX_AVX2_PATH)
        case LanePath::Avx2:
            adaptivePixelRowAvx2(data, row, y);
            break;
#endif
        // As in cellRows, two blocks at a time, also for a path not built in.
        default:
            pixelRowLanes<Lanes<2>>(data, row, y);
            break;
        }
    }
}

}  // namespace quorvix
