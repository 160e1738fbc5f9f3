/*
 * Loads image files into plain pixel arrays and measures how far two of them differ: by count of
 * pixels, by worst component or as a signal-to-noise ratio. Each measure checks the sizes first
 * and reports a mismatch with a value of its own, so a caller comparing against a limit must know
 * which way that value points.
 */
#include "tests/support/Pictures.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quorvix::test {

Picture loadPicture(const std::string& path) {
    QImage image;
    if (!image.load(QString::fromStdString(path))) return {};
    image = image.convertToFormat(QImage::Format_RGB32);
    Picture picture{image.width(), image.height(), {}};
    picture.pixels.reserve(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        // The top byte of an RGB32 pixel is filler, not colour; cleared, it cannot make equal
        // colours compare as different.
        for (int x = 0; x < picture.width; ++x) picture.pixels.push_back(line[x] & 0x00FFFFFFu);
    }
    return picture;
}

// A pixel counts once, however many of its components differ.
long countDifferences(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    long count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) count += (a.pixels[i] != b.pixels[i]);
    return count;
}

int largestDifference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        // Shifts 0, 8 and 16 pick blue, green and red in turn.
        for (int shift = 0; shift <= 16; shift += 8) {
            largest = std::max(largest, std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFFu) -
                                                 static_cast<int>((b.pixels[i] >> shift) & 0xFFu)));
        }
    }
    return largest;
}

// Pictures of different sizes give -inf, which fails any minimum a test sets. If every component
// is off by 1, the mean square error is 1 and the result about 48.13 dB.
double psnr(const Picture& a, const Picture& b, int firstRow, int lastRow) {
    if (a.width != b.width || a.height != b.height) return -std::numeric_limits<double>::infinity();
    // A negative lastRow, the default, means the bottom row.
    if (lastRow < 0) lastRow = a.height - 1;
    double sum = 0.0;
    long n = 0;
    for (int y = firstRow; y <= lastRow; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::uint32_t p = a.at(x, y);
            const std::uint32_t q = b.at(x, y);
            for (int shift = 0; shift <= 16; shift += 8) {
                const double d = static_cast<double>((p >> shift) & 0xFF) - static_cast<double>((q >> shift) & 0xFF);
                sum += d * d;
                ++n;
            }
        }
    }
    // Equal rows would divide by zero below.
    if (sum == 0.0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

}  // namespace quorvix::test
