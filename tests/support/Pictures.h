#pragma once
// Pictures as the tests compare them: 0x00RRGGBB pixels, row-major, y = 0 at the top.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvix::test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Empty picture (width 0) when the file cannot be read.
Picture loadPicture(const std::string& path);
// Number of pixels that differ; the sizes must match (else -1).
long countDifferences(const Picture& a, const Picture& b);
// The largest difference of any colour component (R, G or B) between two pictures; 256, more
// than any, when the sizes differ.
int largestDifference(const Picture& a, const Picture& b);
// 10 log10(255^2 / MSE) over R, G and B of rows [firstRow, lastRow]; +inf when equal.
double psnr(const Picture& a, const Picture& b, int firstRow = 0, int lastRow = -1);

}  // namespace quorvix::test
