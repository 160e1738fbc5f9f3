#pragma once
// Where the adaptive picture's cells lie: one cell per picture row and sampled column. The
// device's schedule of mode 6 (and 5) samples each field's lines at one of two positions and a
// second set 15 units before it, so the rows of one parity are sampled at four columns of every
// 32 (236 a row); mode 3's (and 2's) at four positions and a second set 16 before, eight
// columns of every 32 (472 a row). Odd rows come from odd fields, even rows from even ones.
#include <array>
#include <cstdint>

#include "decode/LinePacket.h"
#include "decode/PictureGeometry.h"

namespace quorvix {

// The pads of each class's run of cells in the per-cell arrays: blocks before the first and
// after the last, which hold no cell (every value 0, no flag), so that a row's lanes may read a
// few blocks over either end and write up to 64 blocks.
inline constexpr std::int32_t kCellPad = 4;
inline constexpr std::int32_t kClassStride = kCellPad + 64 + kCellPad;

// The cells of a row that a set of samples 32 columns apart falls to: sample i to cell
// (firstBlock + i) x classes + cls; those outside blocks 0..58 fall to no cell.
struct CellRun {
    std::int32_t cls = 0;
    std::int32_t firstBlock = 0;
};

struct AdaptivePattern {
    std::int32_t classes;                           // sampled columns in every 32: 4 or 8
    std::array<std::array<std::int8_t, 8>, 2> column;  // per row parity: each class's column in its 32
    std::int32_t pictureWidth;                      // 472 or 944: one pixel every 4 or 2 columns
    std::int32_t columnsPerPixel;

    std::int32_t cellsPerRow() const { return classes * kSamplesPerLine; }
    std::int32_t cells() const { return cellsPerRow() * kPictureRows; }
    // The scene column of cell j of a row of `parity`.
    std::int32_t cellColumn(std::int32_t parity, std::int32_t j) const {
        return 32 * (j / classes) + column[static_cast<std::size_t>(parity)][static_cast<std::size_t>(j % classes)];
    }
    // Where cell j of a row lies in the arrays of per-cell values: class by class, each class's
    // 59 cells (one a block of 32 columns) side by side between pads of kCellPad blocks, so
    // that the frame's lanes read a class's cells, or the cells a few blocks over, as one run.
    std::int32_t rowStride() const { return classes * kClassStride; }
    std::size_t cellArraySize() const { return static_cast<std::size_t>(kPictureRows) * static_cast<std::size_t>(rowStride()); }
    std::size_t cellAt(std::int32_t row, std::int32_t cls, std::int32_t block) const {
        return static_cast<std::size_t>(row * rowStride() + cls * kClassStride + kCellPad + block);
    }
    std::size_t cellAt(std::int32_t row, std::int32_t j) const { return cellAt(row, j % classes, j / classes); }

    // The class nearest to a column, for a position the schedule does not give: columns lie
    // 0..31 units into their 32, and the distance wraps round.
    std::int32_t classOf(std::int32_t parity, std::int32_t columnIn32) const;
    // The cell a sample at scene column `column` falls to; -1 outside the picture's cells.
    std::int32_t cellOf(std::int32_t parity, std::int32_t column) const;
    // The cells of samples at `column`, `column` + 32, and so on.
    CellRun cellRunOf(std::int32_t parity, std::int32_t column) const;
};

// The most cells a row has (mode 3's pattern).
inline constexpr std::int32_t kMaxCellsPerRow = 8 * kSamplesPerLine;

// Mode 6's pattern (also that of mode 5 recordings) and mode 3's (and mode 2's).
extern const AdaptivePattern kSixPattern;
extern const AdaptivePattern kThreePattern;

// The pattern of a run mode that --adaptive takes (3 or 6); null for the others.
const AdaptivePattern* adaptivePattern(std::int32_t runMode);

}  // namespace quorvix
