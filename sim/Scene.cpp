/*
 * Builds the picture the simulation films, drawn in code or read from an image file. loadScene
 * picks the source, and on success each path hands back 1888 x 576 pixels of R, G, B bytes. The
 * ball is not painted into that picture: loadScene only sets a flag, and the ball functions work
 * out position, coverage and width from their arguments alone. In the card, drawing order matters,
 * because later shapes overwrite earlier ones.
 */
#include "sim/Scene.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quorvix {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Halves round up and nothing is clamped, so callers must stay within 0..255.
std::uint8_t roundToByte(double v) { return static_cast<std::uint8_t>(std::floor(v + 0.5)); }

// There is no bounds check: c and y must lie inside the picture.
void put(RgbImage& image, int c, int y, Rgb colour) {
    std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * kSceneWidth + static_cast<std::size_t>(c)) * 3];
    p[0] = colour[0];
    p[1] = colour[1];
    p[2] = colour[2];
}

void fillRect(RgbImage& image, int c0, int c1, int y0, int y1, Rgb colour) {  // inclusive bounds
    for (int y = y0; y <= y1; ++y)
        for (int c = c0; c <= c1; ++c) put(image, c, y, colour);
}

Rgb grey(std::uint8_t v) { return {v, v, v}; }

}  // namespace

RgbImage makeTestCard() {
    RgbImage card{kSceneWidth, kSceneHeight, std::vector<std::uint8_t>(std::size_t{kSceneWidth} * kSceneHeight * 3)};

    static constexpr Rgb bars[8] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                    {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
    for (int b = 0; b < 8; ++b) fillRect(card, 236 * b, 236 * b + 235, 0, 143, bars[b]);

    for (int c = 0; c < kSceneWidth; ++c) fillRect(card, c, c, 144, 191, grey(roundToByte(255.0 * c / 1887.0)));

    // Sixteen blocks of 118 columns fill the 1888; the lower band is the inverse of the upper one.
    for (int c = 0; c < kSceneWidth; ++c) {
        const bool oddBlock = (c / 118) % 2 == 1;
        fillRect(card, c, c, 192, 239, grey(oddBlock ? 255 : 0));
        fillRect(card, c, c, 240, 287, grey(oddBlock ? 0 : 255));
    }

    fillRect(card, 0, kSceneWidth - 1, 288, 431, grey(128));
    static constexpr double gratingMHz[6] = {0.5, 1, 2, 3, 4, 5};
    for (int i = 0; i < 6; ++i) {
        // Each grating is 297 columns wide with 16 columns of grey before the next; the last runs
        // from 1573 to 1869.
        const int c0 = 8 + 313 * i;
        for (int c = c0; c <= c0 + 296; ++c) {
            // 36 columns last one microsecond, so 0.5 MHz repeats every 72 columns and 5 MHz every
            // 7.2; values stay within 32..224.
            const double v = 128.0 + 96.0 * std::sin(2.0 * std::numbers::pi * gratingMHz[i] * (c - c0) / 36.0);
            fillRect(card, c, c, 288, 431, grey(roundToByte(v)));
        }
    }

    static constexpr Rgb patches[8] = {{226, 180, 148}, {141, 94, 66}, {96, 150, 214}, {84, 150, 62},
                                       {236, 220, 60},  {232, 128, 36}, {120, 70, 170}, {40, 150, 150}};
    for (int b = 0; b < 8; ++b) fillRect(card, 236 * b, 236 * b + 235, 432, 575, patches[b]);

    for (int y = 0; y < kSceneHeight; ++y)
        for (int c = 0; c < kSceneWidth; ++c) {
            // Dividing by kColumnsPerRow measures both axes in rows, which makes the ring round on
            // the 4:3 picture.
            const double dx = (c + 0.5 - 944.0) / kColumnsPerRow;
            const double dy = y + 0.5 - 288.0;
            if (std::abs(std::sqrt(dx * dx + dy * dy) - 264.0) <= 2.5) put(card, c, y, grey(255));
        }

    fillRect(card, 844, 1043, 286, 289, grey(255));
    fillRect(card, 939, 948, 248, 327, grey(255));
    return card;
}

// Keeping only the fraction of a turn repeats the run: 1 s gives column 944, the middle. The jump
// back happens with the ball just outside the picture.
double ballCentreColumn(double seconds) {
    const double turns = seconds / kBallPeriod;
    return kBallStart + (turns - std::floor(turns)) * kBallTravel;
}

bool ballCovers(double centreColumn, int c, int y) {
    const double dx = (c + 0.5 - centreColumn) / kColumnsPerRow;
    const double dy = y + 0.5 - kBallRow;
    return dx * dx + dy * dy <= kBallRadius * kBallRadius;
}

// Row 300 gives about 18.8 columns, while row 299 already lies outside and gives -1.
double ballHalfWidth(int y) {
    const double dy = y + 0.5 - kBallRow;
    const double left = kBallRadius * kBallRadius - dy * dy;
    return left < 0.0 ? -1.0 : kColumnsPerRow * std::sqrt(left);
}

std::optional<Scene> loadScene(const std::string& name, std::string& error) {
    if (name == "card") return Scene{makeTestCard(), false};
    if (name == "ball") return Scene{makeTestCard(), true};

    QImage image(QString::fromStdString(name));
    if (image.isNull()) {
        error = "quorvix: cannot read the image " + name;
        return std::nullopt;
    }
    if (image.width() != kSceneWidth || image.height() != kSceneHeight)
        image = image.scaled(kSceneWidth, kSceneHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Fixes the byte order to R, G, B, which the row copy below relies on.
    image = image.convertToFormat(QImage::Format_RGB888);

    RgbImage picture{kSceneWidth, kSceneHeight, std::vector<std::uint8_t>(std::size_t{kSceneWidth} * kSceneHeight * 3)};
    for (int y = 0; y < kSceneHeight; ++y) {
        const uchar* line = image.constScanLine(y);
        std::copy(line, line + kSceneWidth * 3, picture.rgb.begin() + static_cast<std::ptrdiff_t>(y) * kSceneWidth * 3);
    }
    return Scene{std::move(picture), false};
}

}  // namespace quorvix
