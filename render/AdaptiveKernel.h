#pragma once
// An interpolation kernel of the adaptive picture: the cells around a pixel and their weights.
// A tap names a row relative to the pixel's and a cell relative to the first cell of the
// pixel's block of 32 columns. render/AdaptiveWeights.h holds the fitted ones.
#include <cstdint>

namespace quorvix {

struct AdaptiveTap {
    std::int8_t row;
    std::int16_t cell;
    double weight;
};

struct AdaptiveKernel {
    std::uint16_t first;  // its taps in the pattern's table
    std::uint8_t count;
};

// The classes of the two sample sets of the newest field of each parity, [0] even rows, [1]
// odd rows, one bit a class: the cells a frame's moving luma has.
struct AdaptiveFreshClasses {
    std::uint8_t even;
    std::uint8_t odd;
};

}  // namespace quorvix
