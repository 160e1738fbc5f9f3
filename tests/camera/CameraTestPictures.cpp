/*
 * Draws test pictures that carry their own number, works out the bytes such a picture should have
 * in a camera format, and reads the number back from received bytes. A check first recovers the
 * number from a frame, redraws that picture, encodes it, and measures the largest byte difference.
 * The drawing and the reading share the cell constants below, so both follow any change to them.
 * Two further helpers reduce a list of numbers to its changes and pick the frame counts out of a
 * program's error text.
 */
#include "tests/camera/CameraTestPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace quorvix::test {

namespace {

// Eight cells of 16 by 4 pixels make a strip 128 pixels wide at the top left, so pictures must be
// at least that wide for the number to be readable.
constexpr std::int32_t kCellWidth = 16;
constexpr std::int32_t kCellRows = 4;
constexpr int kBits = 8;

int bytesPerPixel(std::string_view format) { return format == "YUY2" ? 2 : 4; }

// The luma (or, for RGB, the green) of pixel x of a frame's row.
int brightness(std::string_view format, const std::uint8_t* row, std::int32_t x) {
    if (format == "YUY2") return row[2 * x];
    // Green is byte 1 in both BGRx and RGBx, so the two need no separate case.
    return row[4 * x + 1];
}

std::uint8_t rounded(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

Picture cameraTestPicture(std::int32_t width, std::int32_t height, int number) {
    Picture picture(width, height);
    const auto n = static_cast<std::uint32_t>(number);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t value = 0;
            if (y < kCellRows && x < kBits * kCellWidth) {
                // The highest bit is leftmost: 50 is 00110010, which turns cells 2, 3 and 6 white.
                // Only the low eight bits are drawn, so 256 would read back as 0.
                const int bit = kBits - 1 - x / kCellWidth;
                value = ((n >> bit) & 1u) != 0 ? 0xFFFFFFu : 0u;
            } else {
                const auto ux = static_cast<std::uint32_t>(x);
                const auto uy = static_cast<std::uint32_t>(y);
                const std::uint32_t r = (ux * 255u / static_cast<std::uint32_t>(width) + n * 7u) & 0xFFu;
                const std::uint32_t g = ((uy * 255u / static_cast<std::uint32_t>(height)) ^ (n * 13u)) & 0xFFu;
                // The 90 added on odd columns makes neighbours differ in blue, so YUY2's averaging
                // of colour over a pair shows in the expected bytes.
                const std::uint32_t b = (ux * uy + n * 29u + (ux & 1u) * 90u) & 0xFFu;
                value = r << 16 | g << 8 | b;
            }
            picture.putPixel(x, y, value);
        }
    }
    return picture;
}

std::optional<int> cameraTestNumber(std::string_view format, const std::vector<std::uint8_t>& frame,
                                    std::int32_t stride) {
    if (frame.size() < static_cast<std::size_t>(stride) * kCellRows) return std::nullopt;
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        int set = 0;
        for (std::int32_t y = 0; y < kCellRows; ++y) {
            for (std::int32_t x = bit * kCellWidth; x < (bit + 1) * kCellWidth; ++x) {
                const int level = brightness(format, frame.data() + static_cast<std::size_t>(y) * stride, x);
                // White is 255 in RGB and 235 in YUY2 luma, black 0 and 16. Levels from 41 to 200
                // are neither, and reject the frame.
                if (level > 200) ++set;
                else if (level > 40) return std::nullopt;
            }
        }
        // A cell must be wholly white or wholly black, so a torn or shifted strip gives no number
        // instead of a wrong one.
        if (set != 0 && set != kCellWidth * kCellRows) return std::nullopt;
        number = number * 2 + (set != 0 ? 1 : 0);
    }
    return number;
}

std::vector<std::uint8_t> expectedCameraFrame(std::string_view format, const Picture& picture) {
    const std::int32_t width = picture.width();
    std::vector<std::uint8_t> frame;
    frame.reserve(static_cast<std::size_t>(width) * picture.height() * bytesPerPixel(format));
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t p = picture.pixel(x, y);
            const std::uint8_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (format == "BGRx") frame.insert(frame.end(), {b, g, r, 0});
            if (format == "RGBx") frame.insert(frame.end(), {r, g, b, 0});
            // One YUY2 group covers two pixels and is written at the even one. The width must be
            // even, as the last group reads x + 1.
            if (format != "YUY2" || x % 2 != 0) continue;
            // Kr 0.299, Kb 0.114; luma 219 steps above 16, colour differences 224 around 128.
            const std::uint32_t q = picture.pixel(x + 1, y);
            const auto yOf = [](double rr, double gg, double bb) {
                return 16.0 + 219.0 * (0.299 * rr + 0.587 * gg + 0.114 * bb) / 255.0;
            };
            const double r0 = r, g0 = g, b0 = b;
            const double r1 = (q >> 16) & 0xFF, g1 = (q >> 8) & 0xFF, b1 = q & 0xFF;
            const double rm = (r0 + r1) / 2, gm = (g0 + g1) / 2, bm = (b0 + b1) / 2;
            const double ym = 0.299 * rm + 0.587 * gm + 0.114 * bm;
            // The divisor scales the difference to half the range either way: a pure blue pair
            // gives 225.93 / 1.772 = 127.5, hence u = 128 + 112 = 240.
            const double u = 128.0 + 224.0 * (bm - ym) / (2 * (1 - 0.114)) / 255.0;
            const double v = 128.0 + 224.0 * (rm - ym) / (2 * (1 - 0.299)) / 255.0;
            frame.insert(frame.end(), {rounded(yOf(r0, g0, b0)), rounded(u), rounded(yOf(r1, g1, b1)), rounded(v)});
        }
    }
    return frame;
}

std::vector<int> distinctNumbers(const std::vector<int>& numbers) {
    std::vector<int> distinct;
    for (const int n : numbers) {
        // Only neighbouring repeats merge: 0, 0, 1, 2, 2 becomes 0, 1, 2, while 1, 2, 1 stays
        // whole and still shows a step back.
        if (distinct.empty() || distinct.back() != n) distinct.push_back(n);
    }
    return distinct;
}

std::optional<CameraSummary> cameraSummary(const std::string& err) {
    std::smatch match;
    if (!std::regex_search(err, match, std::regex(R"(quorvix: camera .*: (\d+) frames sent, (\d+) dropped\n)"))) {
        return std::nullopt;
    }
    return CameraSummary{std::stol(match[1]), std::stol(match[2])};
}

int largestFrameDifference(std::string_view format, const std::vector<std::uint8_t>& frame, std::int32_t stride,
                           const std::vector<std::uint8_t>& expected, std::int32_t width, std::int32_t height) {
    const auto rowBytes = static_cast<std::size_t>(width) * bytesPerPixel(format);
    // The last row may come without its padding. Mismatched sizes return 256, above any real byte
    // difference, so no tolerance up to 255 accepts them.
    if (stride < static_cast<std::int32_t>(rowBytes) || expected.size() != rowBytes * height ||
        frame.size() < static_cast<std::size_t>(stride) * (height - 1) + rowBytes) {
        return 256;
    }
    int largest = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* got = frame.data() + static_cast<std::size_t>(y) * stride;
        const std::uint8_t* want = expected.data() + static_cast<std::size_t>(y) * rowBytes;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // The fourth byte of an RGB pixel is padding and carries no colour.
            if (format != "YUY2" && i % 4 == 3) continue;
            largest = std::max(largest, std::abs(int{got[i]} - int{want[i]}));
        }
    }
    return largest;
}

}  // namespace quorvix::test
