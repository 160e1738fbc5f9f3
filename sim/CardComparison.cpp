/*
 * Scores a picture by averaging the scene down to its size and taking the mean squared error over
 * that reference, which both functions walk in the same row, column, channel order.
 */
#include "sim/CardComparison.h"

#include <cmath>

namespace quorvix {

std::vector<double> boxAveraged(const RgbImage& scene, int width, int height) {
    const int columns = scene.width / width;
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                double sum = 0.0;
                for (int c = 0; c < columns; ++c) sum += scene.pixel(x * columns + c, y)[ch];
                out.push_back(sum / columns);
            }
    return out;
}

double psnrAgainstScene(const RgbImage& scene, std::span<const std::uint32_t> pixels, int width, int height) {
    const std::vector<double> reference = boxAveraged(scene, width, height);
    double squares = 0.0;
    std::size_t i = 0;
    // Needs at least width x height pixels; any beyond that are left out of the score.
    for (const std::uint32_t p : pixels.first(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))) {
        const double rgb[3] = {static_cast<double>((p >> 16) & 0xFF), static_cast<double>((p >> 8) & 0xFF),
                               static_cast<double>(p & 0xFF)};
        for (const double v : rgb) {
            const double d = v - reference[i++];
            squares += d * d;
        }
    }
    // The mean runs over channel values, not pixels: an MSE of 1 gives about 48.1 dB, and an exact
    // match divides by zero and gives infinity.
    return 10.0 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(reference.size())));
}

}  // namespace quorvix
