#pragma once
// How close a live picture of the ball scene comes to the scene at the moment it is shown, by
// region, each compared with the scene box-averaged to the picture's width as CardComparison
// does:
// - the still part: the rows the ball never crosses (all but rows 300..419);
// - the moving part: the pixels the ball covers at that moment or covered in the 160 ms before;
// - the uncovered background: the other pixels of the ball's rows, which it left longer ago,
//   kept by how long ago it left them.
// A pixel counts as covered while the ball covers any scene column it spans. And the age of
// what the moving part shows: the moving part against the scene of an earlier moment, for
// every age up to 0.5 s, so that a picture is also measured at the age that suits it best.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/Scene.h"

namespace quorvix {

inline constexpr double kMovingSeconds = 0.16;
// The moving part's ages compared: 0, 10, ..., 500 ms.
inline constexpr int kBallLags = 51;
inline constexpr double kBallLagStep = 0.01;
// The uncovered background by the time since the ball left it: bins of 80 ms from 0.16 s.
inline constexpr double kUncoveredBinSeconds = 0.08;
inline constexpr int kUncoveredBins = 23;  // 0.16 s .. 2.0 s

// Seconds since the ball last covered a scene column of x columnsPerPixel .. (x + 1)
// columnsPerPixel - 1 in row y, at `seconds` of source time: 0 while it covers one; a negative
// value for a row it never crosses.
double secondsSinceBallLeft(int x, int y, int columnsPerPixel, double seconds);

// Squared errors of 8-bit components against the reference, and their PSNR.
struct SquaredErrors {
    double sum = 0.0;
    std::int64_t values = 0;

    void add(double difference) {
        sum += difference * difference;
        ++values;
    }
    void add(const SquaredErrors& other) {
        sum += other.sum;
        values += other.values;
    }
    // 10 log10(255^2 / MSE); infinite for an exact match, NaN for no values.
    double psnr() const;
};

// The ball scene at a moment, box-averaged to a picture's size: R, G, B of each pixel.
class BallSceneAverages {
public:
    BallSceneAverages(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int columnsPerPixel() const { return columns_; }
    // The card alone, and the card with the ball of `seconds` over it.
    const std::vector<double>& card() const { return card_; }
    std::vector<double> at(double seconds) const;
    // The component values of pixel (x, y) at `seconds`, into rgb.
    void pixelAt(double seconds, int x, int y, std::array<double, 3>& rgb) const;

private:
    RgbImage scene_;
    int width_;
    int height_;
    int columns_;
    std::vector<double> card_;
};

// The errors of live pictures of the ball scene, each at the moment it was shown, summed over
// the pictures added.
class BallScore {
public:
    // The moving part is compared at ages 0 .. lags - 1 (x 10 ms): fewer cost less.
    BallScore(int width, int height, int lags = kBallLags);

    // A picture (0x00RRGGBB, row-major from the top) shown at `seconds` of source time.
    void add(std::span<const std::uint32_t> pixels, double seconds);

    SquaredErrors still;
    SquaredErrors moving;
    SquaredErrors uncovered;
    std::array<SquaredErrors, kUncoveredBins> uncoveredByAge{};  // bin i: 0.16 s + i x 80 ms
    std::array<SquaredErrors, kBallLags> movingAtLag{};          // lag i: against the scene i x 10 ms before
    std::int64_t pictures = 0;

    // The lag of the best moving-part PSNR, seconds.
    double bestLag() const;
    // The uncovered background that the ball left at least `seconds` ago.
    SquaredErrors uncoveredAfter(double seconds) const;

private:
    BallSceneAverages scene_;
    std::size_t lags_;
};

}  // namespace quorvix
