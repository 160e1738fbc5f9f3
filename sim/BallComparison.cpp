/*
 * Scores live pictures of the ball scene against a reference computed for the moment each was
 * shown. secondsSinceBallLeft gives, from the ball's periodic motion, how long ago it left a
 * pixel, and that age sorts the pixel into a region. BallSceneAverages supplies the reference
 * colour, the card's average or a fresh average with the ball drawn in, and BallScore::add sums
 * squared errors per region over successive calls. bestLag and uncoveredAfter then read those
 * sums.
 */
#include "sim/BallComparison.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/CardComparison.h"

namespace quorvix {

namespace {

// The time into its period at which the ball's centre stands at `column`.
double timeAtColumn(double column) { return kBallPeriod * (column - kBallStart) / kBallTravel; }

bool ballRow(int y) { return ballHalfWidth(y) >= 0.0; }

}  // namespace

double secondsSinceBallLeft(int x, int y, int columnsPerPixel, double seconds) {
    const double hw = ballHalfWidth(y);
    if (hw < 0.0) return -1.0;
    // Column centres lie at half positions: with 2 columns per pixel, x = 3 spans centres 6.5 to
    // 7.5.
    const double firstColumn = static_cast<double>(x) * columnsPerPixel + 0.5;
    const double lastColumn = firstColumn + columnsPerPixel - 1;
    // Covered while the centre lies within hw of a column: from timeAtColumn(first - hw) to
    // timeAtColumn(last + hw), both inside the period for every column of the scene.
    const double enters = timeAtColumn(firstColumn - hw);
    const double leaves = timeAtColumn(lastColumn + hw);
    // floor, not truncation, keeps this within the period for negative times too, which add can
    // ask for when it steps back by a lag.
    const double into = seconds - kBallPeriod * std::floor(seconds / kBallPeriod);
    if (into >= enters && into <= leaves) return 0.0;
    // Before the ball arrives in this period, its last departure was one period earlier, at leaves
    // - kBallPeriod.
    return into > leaves ? into - leaves : into + kBallPeriod - leaves;
}

double SquaredErrors::psnr() const {
    if (values == 0) return std::numeric_limits<double>::quiet_NaN();
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(values)));
}

// card_ is built from scene_, so scene_ must stay declared before it. The division is whole, so
// width must divide kSceneWidth for the pixels to span every column.
BallSceneAverages::BallSceneAverages(int width, int height)
    : scene_(makeTestCard()),
      width_(width),
      height_(height),
      columns_(kSceneWidth / width),
      card_(boxAveraged(scene_, width, height)) {}

void BallSceneAverages::pixelAt(double seconds, int x, int y, std::array<double, 3>& rgb) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
    const double centre = ballCentreColumn(seconds);
    // The exact comparison holds because a covered pixel gets the literal 0.0, not a computed
    // value.
    if (!ballRow(y) || secondsSinceBallLeft(x, y, columns_, seconds) != 0.0) {
        rgb = {card_[i], card_[i + 1], card_[i + 2]};
        return;
    }
    rgb = {0.0, 0.0, 0.0};
    // Each column is wholly ball or wholly card: with 2 columns and one covered, the result is
    // half of each. Row y is read from the scene unscaled.
    for (int c = x * columns_; c < (x + 1) * columns_; ++c) {
        const std::uint8_t* p = ballCovers(centre, c, y) ? kBallRgb : scene_.pixel(c, y);
        for (int ch = 0; ch < 3; ++ch) rgb[static_cast<std::size_t>(ch)] += p[ch];
    }
    for (double& v : rgb) v /= columns_;
}

std::vector<double> BallSceneAverages::at(double seconds) const {
    std::vector<double> out = card_;
    std::array<double, 3> rgb{};
    for (int y = 0; y < height_; ++y) {
        if (!ballRow(y)) continue;
        for (int x = 0; x < width_; ++x) {
            pixelAt(seconds, x, y, rgb);
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
            out[i] = rgb[0];
            out[i + 1] = rgb[1];
            out[i + 2] = rgb[2];
        }
    }
    return out;
}

// The clamp keeps every lag index inside movingAtLag; a request for 0 still compares lag 0.
BallScore::BallScore(int width, int height, int lags)
    : scene_(width, height), lags_(static_cast<std::size_t>(std::clamp(lags, 1, kBallLags))) {}

namespace {

void addPixel(SquaredErrors& errors, std::uint32_t pixel, const std::array<double, 3>& rgb) {
    errors.add(static_cast<double>((pixel >> 16) & 0xFF) - rgb[0]);
    errors.add(static_cast<double>((pixel >> 8) & 0xFF) - rgb[1]);
    errors.add(static_cast<double>(pixel & 0xFF) - rgb[2]);
}

}  // namespace

// `pixels` must hold width x height entries, as its size is not checked.
void BallScore::add(std::span<const std::uint32_t> pixels, double seconds) {
    const int width = scene_.width();
    const int columns = scene_.columnsPerPixel();
    const std::vector<double>& card = scene_.card();
    std::array<double, 3> rgb{};
    for (int y = 0; y < scene_.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            const std::uint32_t pixel = pixels[i];
            if (!ballRow(y)) {
                addPixel(still, pixel, {card[3 * i], card[3 * i + 1], card[3 * i + 2]});
                continue;
            }
            const double age = secondsSinceBallLeft(x, y, columns, seconds);
            scene_.pixelAt(seconds, x, y, rgb);
            if (age >= kMovingSeconds) {
                addPixel(uncovered, pixel, rgb);
                // An age of 0.33 s gives 0.17 / 0.08 = 2.1, so bin 2. Ages from 2.0 s on fall past
                // the last bin and count in `uncovered` alone.
                const auto bin = static_cast<std::size_t>((age - kMovingSeconds) / kUncoveredBinSeconds);
                if (bin < uncoveredByAge.size()) addPixel(uncoveredByAge[bin], pixel, rgb);
                continue;
            }
            addPixel(moving, pixel, rgb);
            // The same pixels against the scene of earlier moments.
            for (std::size_t lag = 0; lag < lags_; ++lag) {
                // The region stays the one chosen at `seconds`; only the reference moves back, so
                // every lag scores the same pixels and the PSNRs compare fairly.
                const double then = seconds - static_cast<double>(lag) * kBallLagStep;
                scene_.pixelAt(then, x, y, rgb);
                addPixel(movingAtLag[lag], pixel, rgb);
            }
        }
    }
    ++pictures;
}

double BallScore::bestLag() const {
    std::size_t best = 0;
    for (std::size_t lag = 1; lag < lags_; ++lag) {
        // Strictly greater, so a tie keeps the smaller lag, and with no values the NaNs compare
        // false and leave lag 0.
        if (movingAtLag[lag].psnr() > movingAtLag[best].psnr()) best = lag;
    }
    return static_cast<double>(best) * kBallLagStep;
}

SquaredErrors BallScore::uncoveredAfter(double seconds) const {
    SquaredErrors errors;
    for (std::size_t bin = 0; bin < uncoveredByAge.size(); ++bin) {
        // Bins are taken whole, by their lower edge: 0.30 s starts at bin 2 (0.32 s), not bin 1
        // (0.24 s). The 1e-9 keeps a bin whose edge equals `seconds` but for rounding.
        if (kMovingSeconds + static_cast<double>(bin) * kUncoveredBinSeconds >= seconds - 1e-9) errors.add(uncoveredByAge[bin]);
    }
    return errors;
}

}  // namespace quorvix
