#pragma once
// Once a frame, the adaptive picture from its cells: each cell's still colour (its own colour
// part with the luma eliminated, pooled with its neighbours', and a little of the comb
// equations) and moving colour (the comb equations alone), its still luma (its own solve,
// tied lightly to the still colour) and moving luma (its newest sample less the moving
// colour); then each pixel's luma and colour, still and moving, blended by how much of its
// neighbourhood moves, and converted to a pixel.
#include <array>
#include <cstdint>
#include <vector>

#include "base/Picture.h"
#include "decode/Colour.h"
#include "render/AdaptiveCells.h"

namespace quorvix {

class AdaptiveFrame {
public:
    explicit AdaptiveFrame(const AdaptivePattern& pattern);

    // The picture of the cells as they stand once field `newestField` has been taken; the
    // cells keep their frame's still luma and colour for the next fields' motion test.
    void compose(AdaptiveCells& cells, std::int64_t newestField, const ImageAdjust& adjust, Picture& picture);

private:
    struct CellFrame {
        double u0 = 0.0, v0 = 0.0;  // still colour
        double um = 0.0, vm = 0.0;  // moving colour
        double ys = 0.0, ym = 0.0;  // still and moving luma
        bool still = false;         // its still luma holds
        bool fresh = false;         // its newest sample is of the frame's newest fields
        double moving = 0.0;        // 1: it moves
    };
    struct ColourPart {
        double m11 = 0.0, m12 = 0.0, m22 = 0.0, r1 = 0.0, r2 = 0.0;
    };

    void cellColours(const AdaptiveCells& cells, std::int64_t newestField);
    void cellLumas(AdaptiveCells& cells);
    void pixels(const ImageAdjust& adjust, Picture& picture) const;
    std::size_t index(std::int32_t row, std::int32_t j) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(pattern_.cellsPerRow()) + static_cast<std::size_t>(j);
    }

    const AdaptivePattern& pattern_;
    std::vector<ColourPart> parts_;
    std::vector<ColourPart> combParts_;
    std::vector<double> lumas_;  // each cell's luma before its colour is known, for the colour's pooling
    std::vector<CellFrame> frame_;
    std::array<std::uint8_t, 2> fresh_{};  // the classes of the newest field of each parity
};

}  // namespace quorvix
