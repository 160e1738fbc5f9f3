#pragma once
// Once a frame, the adaptive picture from its cells, in two stages over ranges of rows so that
// two threads can share them:
// - cellRows: each cell's still colour (its own colour part pooled with its neighbours' of
//   like luma) and moving colour (the comb equations of the newest fields), its still luma
//   (its own solve, tied lightly to the still colour) and moving luma (its newest sample less
//   the moving colour), and whether it holds a still luma and a fresh sample;
// - pixelRows: each pixel's still and moving luma by the fitted kernels of its class, its
//   colours, and how much of its neighbourhood moves, blended and converted to a pixel.
// Both run on lanes of blocks (AdaptiveFrameLanes.h) in the compilation the process chose
// (base/LanePath), every one of which makes the same picture.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/LanePath.h"
#include "base/Picture.h"
#include "decode/Colour.h"
#include "render/AdaptiveCells.h"
#include "render/AdaptiveKernel.h"

namespace quorvix {

// A cell relative to a pixel's (or a cell's) row and block: `row` rows down, of class `cls`,
// `shift` blocks on; with a kernel's weight.
struct CellTap {
    std::int32_t row = 0;
    std::int32_t cls = 0;
    std::int32_t shift = 0;
    double weight = 0.0;
    // Where it lies in the per-cell arrays from class 0 of the same row and block.
    std::int32_t offset = 0;
};

class AdaptiveFrame {
public:
    static constexpr double kLumaTie = 0.1;          // of a cell's colour to its still colour in its luma solve
    static constexpr std::int32_t kColourReach = 2;  // cells either side pooled for colour, in 3 rows
    static constexpr double kLumaSpread = 30.0;      // ADC units: a cell this far from the cell's luma counts half
    static constexpr double kMotionGain = 2.0;       // of the share of moving cells about a pixel

    AdaptiveFrame(const AdaptivePattern& pattern, LanePath path = chosenLanePath());

    // Before the stages, on one thread: which fields are the frame's newest, and where cells
    // are not still.
    void prepare(const AdaptiveCells& cells);
    // Rows [first, last) of the cells; they keep their still luma and colour in cells.latest()
    // for the motion test of the next fields.
    void cellRows(AdaptiveCells& cells, std::int32_t first, std::int32_t last);
    // Rows [first, last) of the picture, once every cell row is done.
    void pixelRows(const AdaptiveCells& cells, const ColourFactors& colour, Picture& picture, std::int32_t first,
                   std::int32_t last) const;

    // What the stages read and write, for their lanes.
    struct CellOutputs {
        explicit CellOutputs(std::size_t size)
            : um(size), vm(size), ym(size), still(size), fresh(size), movingNear(size), cellsNear(size) {}
        // The still luma and colour go to the cells' CellFrameValues.
        CellValues um, vm;  // moving colour
        CellValues ym;      // moving luma
        CellValues still;   // 1: holds a still luma (both phases since its reset, not suspect)
        CellValues fresh;   // 1: its newest sample is of its parity's newest field
        // Of the cells of its row within 16 columns: those not still, and all (made once).
        CellValues movingNear, cellsNear;
    };
    struct CellRowData {
        const AdaptivePattern& pattern;
        const CellColumns& columns;
        const CombEquations& comb;
        CellFrameValues& latest;
        CellOutputs& out;
        std::array<double, 2> newest;  // field of each parity's newest
        double combOldest;             // comb equations of older fields are not the newest
        const float* exists;
        // Per row parity and class, the cells of the row within 16 columns of the class's cell.
        const std::vector<std::vector<CellTap>>& motionCells;
        // Per row and block (kAroundStride a row), 1 where a cell not still lies within
        // kAroundReach rows and blocks: only there may a pixel that moves read a cell's moving
        // colour and luma, so only there are they solved.
        const float* motionAround;
    };
    // The reach of motionAround: a moving pixel reads cells up to 2 rows and a block from
    // its own (its kernels, its nearest fresh cells), which are moving near a cell not still
    // up to a row and 2 blocks from it (its colour rows, 16 columns from their cells).
    static constexpr std::int32_t kAroundReach = 3;
    static constexpr std::int32_t kAroundStride = 64;
    // The rows the still kernels reach either side (checked when the plans are made).
    static constexpr std::int32_t kStillRowReach = 2;
    // The pixels between the row's two cells about a column: left and right cell, and how far
    // from the left one.
    struct ColourBracket {
        std::int32_t leftOffset = 0, rightOffset = 0;  // as CellTap's, in the bracket's row
        double f = 0.0;
    };
    // What a pixel class of one row parity reads: its kernels' taps, the brackets of its three
    // rows for colour (whose left cells' motion it takes too), and the fresh cells nearest first.
    struct PixelPlan {
        std::vector<CellTap> still;
        std::vector<std::vector<CellTap>> moving;  // per fresh configuration
        std::array<ColourBracket, 3> colour;       // rows y - 1, y, y + 1
        std::vector<CellTap> freshOrder;
    };
    struct PixelRowData {
        const AdaptivePattern& pattern;
        const CellOutputs& cells;
        const CellFrameValues& latest;  // still luma and colour
        const std::vector<PixelPlan>& plans;  // [parity * pixels a block + pixel class]
        std::int32_t config;  // the frame's fresh configuration; -1 none fitted
        ColourFactors colour;
        const float* motionAround;  // as CellRowData's
    };

private:
    const AdaptivePattern& pattern_;
    LanePath path_;
    CellOutputs out_;
    std::vector<PixelPlan> plans_;
    std::vector<std::vector<CellTap>> motionCells_;
    std::vector<float> motionAround_;
    std::vector<std::uint8_t> notStillNear_;  // per row and block: a cell not still within kAroundReach blocks
    std::vector<std::uint8_t> rowMoves_;      // per row: motionAround somewhere in it
    std::array<double, 2> newest_{};
    double combOldest_ = 0.0;
    std::int32_t config_ = -1;
};

// The stages' compilations for AVX2 and AVX-512 (AdaptiveFrameAvx2.cpp, AdaptiveFrameAvx512.cpp).
void adaptiveCellRowAvx2(const AdaptiveFrame::CellRowData& data, std::int32_t row);
void adaptiveMotionRowAvx2(const AdaptiveFrame::CellRowData& data, std::int32_t row);
void adaptivePixelRowAvx2(const AdaptiveFrame::PixelRowData& data, std::span<std::uint32_t> out, std::int32_t y);
void adaptiveCellRowAvx512(const AdaptiveFrame::CellRowData& data, std::int32_t row);
void adaptiveMotionRowAvx512(const AdaptiveFrame::CellRowData& data, std::int32_t row);
void adaptivePixelRowAvx512(const AdaptiveFrame::PixelRowData& data, std::span<std::uint32_t> out, std::int32_t y);

}  // namespace quorvix
