/*
 * Packs the settings block to and from its wire words and derives each run mode's sample format.
 * captureSettingsFor holds the one mode-to-format table; modeReads and modesReading ask it instead
 * of keeping their own, so a changed offset reaches them too.
 */
#include "capture/CaptureSettings.h"

#include "base/LittleEndian.h"

namespace quorvix {

CaptureSettingsBytes CaptureSettings::bytes() const {
    CaptureSettingsBytes out{};
    // Same order as the word(0) to word(5) list in fromBytes; changing one alone breaks the round
    // trip. Negatives go out as two's complement: -8 becomes F8 FF FF FF.
    const std::int32_t words[] = {param0, param1, param2, param3, mode, secondSetOffset};
    for (std::size_t i = 0; i < 6; ++i) putLittleEndian32(out.data() + 4 * i, static_cast<std::uint32_t>(words[i]));
    return out;
}

CaptureSettings CaptureSettings::fromBytes(std::span<const std::uint8_t, kCaptureSettingsBytes> bytes) {
    const auto word = [&](std::size_t i) {
        return static_cast<std::int32_t>(getLittleEndian32(bytes.data() + 4 * i));
    };
    return CaptureSettings{word(0), word(1), word(2), word(3), word(4), word(5)};
}

CaptureSettings captureSettingsFor(std::int32_t runMode) {
    // Modes outside both branches, even out-of-range ones, keep the defaults: offset 0 and param2
    // 4096.
    CaptureSettings settings;
    settings.mode = runMode;
    if (runMode == 2 || runMode == 3) {
        settings.secondSetOffset = 16;
        settings.param2 = 0;
    } else if (runMode == 5 || runMode == 6) {
        settings.secondSetOffset = 15;
        settings.param2 = 0;
    }
    return settings;
}

bool modeReads(std::int32_t runMode, std::int32_t secondSetOffset) {
    return captureSettingsFor(runMode).secondSetOffset == secondSetOffset;
}

std::string modesReading(std::int32_t secondSetOffset) {
    std::string text;
    std::string last;  // the latest mode found, joined with "or" once no other follows
    for (std::int32_t mode = 0; mode <= 6; ++mode) {
        if (!modeReads(mode, secondSetOffset)) continue;
        // Offset 0 finds 0, 1, 4: text grows to "0", then "0, 1", while last ends as "4".
        if (!last.empty()) text += (text.empty() ? "" : ", ") + last;
        last = std::to_string(mode);
    }
    return text.empty() ? last : text + " or " + last;
}

std::string sampleFormatName(std::int32_t secondSetOffset) {
    if (secondSetOffset == 0) return "8-bit samples";
    return "4-bit sample pairs " + std::to_string(secondSetOffset) + " apart";
}

}  // namespace quorvix
