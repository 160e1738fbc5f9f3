#include "capture/CaptureSettings.h"

namespace quorvix {

namespace {

void putWord(std::uint8_t* at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int32_t getWord(const std::uint8_t* at) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

}  // namespace

CaptureSettingsBytes CaptureSettings::bytes() const {
    CaptureSettingsBytes out{};
    const std::int32_t words[] = {param0, param1, param2, param3, mode, secondSetOffset};
    for (std::size_t i = 0; i < 6; ++i) putWord(out.data() + 4 * i, words[i]);
    return out;
}

CaptureSettings CaptureSettings::fromBytes(std::span<const std::uint8_t, kCaptureSettingsBytes> bytes) {
    const std::uint8_t* at = bytes.data();
    return CaptureSettings{getWord(at), getWord(at + 4), getWord(at + 8), getWord(at + 12), getWord(at + 16),
                           getWord(at + 20)};
}

}  // namespace quorvix
