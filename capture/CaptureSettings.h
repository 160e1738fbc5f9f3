#pragma once
// The 24-byte settings block sent to the grabber by the settings control transfer and kept in
// the header of every stream file: six signed 32-bit little-endian words.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quorvix {

inline constexpr std::size_t kCaptureSettingsBytes = 24;
using CaptureSettingsBytes = std::array<std::uint8_t, kCaptureSettingsBytes>;

struct CaptureSettings {
    std::int32_t param0 = 1;
    std::int32_t param1 = 0;
    std::int32_t param2 = 4096;
    std::int32_t param3 = -8;
    std::int32_t mode = 0;
    std::int32_t secondSetOffset = 0;  // 0: 8-bit samples; otherwise two 4-bit sets, this far apart

    CaptureSettingsBytes bytes() const;
    static CaptureSettings fromBytes(std::span<const std::uint8_t, kCaptureSettingsBytes> bytes);
    bool operator==(const CaptureSettings&) const = default;
};

// The settings block for a run mode: 4-bit sample pairs 16 apart in modes 2 and 3, 15 apart
// in modes 5 and 6, 8-bit samples in every other mode.
CaptureSettings captureSettingsFor(std::int32_t runMode);
// Whether a run in `runMode` reads samples of this format.
bool modeReads(std::int32_t runMode, std::int32_t secondSetOffset);

// The modes with a picture, 0 to 6, whose settings block has this sample format, in words:
// "0, 1 or 4"; empty when there is none.
std::string modesReading(std::int32_t secondSetOffset);
// The sample format in words: "8-bit samples", "4-bit sample pairs 16 apart".
std::string sampleFormatName(std::int32_t secondSetOffset);

}  // namespace quorvix
