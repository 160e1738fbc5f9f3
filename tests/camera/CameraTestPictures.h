#pragma once
// What the camera's tests present and how they judge what a consumer received: pictures that
// carry their number in their top rows, so that a frame names the picture it shows in any
// format, and the conversions into the camera's formats written here from their definitions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Picture.h"

namespace quorvix::test {

// Picture `number` (0 to 255): its top 4 rows are 8 cells of 16 pixels, white for a set bit
// of the number (the first cell its highest bit), black for a clear one; below, a texture
// that differs from picture to picture in every channel and from pixel to pixel.
Picture cameraTestPicture(std::int32_t width, std::int32_t height, int number);

// The number a received frame in `format` ("BGRx", "RGBx", "YUY2") carries; nothing when its
// cells are neither clearly black nor clearly white.
std::optional<int> cameraTestNumber(std::string_view format, const std::vector<std::uint8_t>& frame,
                                    std::int32_t stride);

// The frame a picture should give in `format`: BGRx and RGBx their bytes, YUY2 from BT.601 in
// limited range computed in doubles and rounded (the colour of two pixels from their mean).
std::vector<std::uint8_t> expectedCameraFrame(std::string_view format, const Picture& picture);

// The largest difference of any byte between the frame (rows `stride` bytes apart) and the
// expected frame (rows packed); 256 when the sizes do not fit. The x bytes of BGRx and RGBx
// are not compared.
// The numbers once each, a repeat of the one before left out.
std::vector<int> distinctNumbers(const std::vector<int>& numbers);

struct CameraSummary {
    long sent = -1;
    long dropped = -1;
};
// The "quorvix: camera \"NAME\": N frames sent, M dropped" line a run ends with; nothing without it.
std::optional<CameraSummary> cameraSummary(const std::string& err);

int largestFrameDifference(std::string_view format, const std::vector<std::uint8_t>& frame, std::int32_t stride,
                           const std::vector<std::uint8_t>& expected, std::int32_t width, std::int32_t height);

}  // namespace quorvix::test
