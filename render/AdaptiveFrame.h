#pragma once
// Once a frame, the adaptive picture from its cells, in two stages over ranges of rows so that
// two workers can share them:
// - cellRows: each cell's still colour (its own colour part pooled with its neighbours' of
//   like luma) and moving colour (the comb equations of the newest fields), its still luma
//   (its own solve, tied lightly to the still colour) and moving luma (its newest sample less
//   the moving colour), and whether it holds a still luma and a fresh sample;
// - pixelRows: each pixel's still and moving luma by the fitted kernels of its class, its
//   colours, and how much of its neighbourhood moves, blended and converted to a pixel.
#include <array>
#include <cstdint>
#include <vector>

#include "base/Picture.h"
#include "decode/Colour.h"
#include "render/AdaptiveCells.h"
#include "render/AdaptiveKernel.h"

namespace quorvix {

class AdaptiveFrame {
public:
    explicit AdaptiveFrame(const AdaptivePattern& pattern);

    // Before the stages, on one thread: which fields are the frame's newest.
    void prepare(const AdaptiveCells& cells);
    // Rows [first, last) of the cells; they keep their still luma and colour in cells.latest()
    // for the motion test of the next fields.
    void cellRows(AdaptiveCells& cells, std::int32_t first, std::int32_t last);
    // Rows [first, last) of the picture, once every cell row is done.
    void pixelRows(const ColourFactors& colour, Picture& picture, std::int32_t first, std::int32_t last) const;

private:
    std::size_t index(std::int32_t row, std::int32_t j) const { return pattern_.cellAt(row, j); }
    void cellRow(AdaptiveCells& cells, std::int32_t row);
    void pixelRow(const ColourFactors& colour, std::span<std::uint32_t> out, std::int32_t y) const;

    const AdaptivePattern& pattern_;
    // Per cell: still colour, moving colour, still and moving luma, and its flags.
    std::vector<double> u0_, v0_, um_, vm_, ys_, ym_;
    std::vector<std::uint8_t> flags_;
    // The frame's newest fields: the field of each parity and the moving kernels that go with
    // its classes (none: a schedule the kernels were not fitted for).
    std::array<std::int64_t, 2> newest_{};
    const AdaptiveKernel* movingKernels_ = nullptr;
    std::int64_t combOldest_ = 0;  // comb equations of older fields are not the newest
};

}  // namespace quorvix
