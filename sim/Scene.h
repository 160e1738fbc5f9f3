#pragma once
// What the virtual grabber films: an R'G'B' picture of 1888 x 576 (one column per position
// unit of the active line, one row per picture line), optionally with the moving ball.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode/PictureGeometry.h"

namespace quorvix {

inline constexpr int kSceneWidth = 1888;
inline constexpr int kSceneHeight = kPictureRows;  // lines 22..309 of both fields

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row-major, row 0 at the top

    const std::uint8_t* pixel(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    }
};

// The ball's colour in the scene "ball".
inline constexpr std::uint8_t kBallRgb[3] = {230, 40, 40};

struct Scene {
    RgbImage picture;           // kSceneWidth x kSceneHeight
    bool movingBall = false;    // the ball crosses the picture once every 2 s of source time
    std::array<std::uint8_t, 3> ballRgb{kBallRgb[0], kBallRgb[1], kBallRgb[2]};
};

// The built-in test card: bars, ramp, blocks, gratings, patches, ring and cross.
RgbImage makeTestCard();

// The moving ball: a circle of kBallRadius rows about row kBallRow (kColumnsPerRow columns to
// a row), whose centre runs from column kBallStart over kBallTravel columns once every
// kBallPeriod seconds of source time.
inline constexpr double kColumnsPerRow = 2.4375;  // one row height on a 4:3 picture with a 52 us active line
inline constexpr double kBallRow = 360.0;
inline constexpr double kBallRadius = 60.0;
inline constexpr double kBallPeriod = 2.0;
inline constexpr double kBallStart = -146.25;
inline constexpr double kBallTravel = 1888.0 + 292.5;

// Where the ball's centre is at `seconds` of source time, and whether it covers pixel (c, y).
double ballCentreColumn(double seconds);
bool ballCovers(double centreColumn, int c, int y);
// Half the ball's width in row y, in columns; negative for a row it never crosses.
double ballHalfWidth(int y);

// "card", "ball" or an image file (any format QImage reads, scaled to 1888 x 576).
// Nothing, with `error` set to the whole message, when the file cannot be read.
std::optional<Scene> loadScene(const std::string& name, std::string& error);

}  // namespace quorvix
