/*
 * Steps a picture setting within its range, and writes the command line that starts a run with the
 * values reached.
 */
#include "app/PictureControls.h"

#include <algorithm>

#include "app/CommandLine.h"

namespace quorvix {

namespace {

std::int32_t& field(ImageAdjust& adjust, PictureSetting setting) {
    switch (setting) {
    case PictureSetting::Brightness:
        return adjust.brightness;
    case PictureSetting::Contrast:
        return adjust.contrast;
    case PictureSetting::Color:
        return adjust.color;
    }
    // Not reached for the three settings; a reference still has to be returned.
    return adjust.brightness;
}

// As typed, when the shell would take it so; otherwise in single quotes.
std::string shellWord(const std::string& word) {
    // all_of is true for an empty word, which must be quoted or the shell would drop it.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_=+.,:/@%").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
    // A quote inside closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

SettingRange settingRange(PictureSetting setting) {
    switch (setting) {
    case PictureSetting::Brightness:
        return {5, -50, 50};
    case PictureSetting::Contrast:
        return {10, 50, 500};
    case PictureSetting::Color:
        return {10, 0, 150};
    }
    return {0, 0, 0};
}

ImageAdjust stepped(ImageAdjust adjust, SettingStep step) {
    const SettingRange range = settingRange(step.setting);
    std::int32_t& value = field(adjust, step.setting);
    // Clamped before the step, so that no value overflows.
    if (step.up && value < range.highest) {
        // Brightness 48 is first lowered to 45 and ends at 50; -200 is raised to -55 and ends at
        // -50.
        value = std::clamp(value, range.lowest - range.step, range.highest - range.step) + range.step;
    } else if (!step.up && value > range.lowest) {
        // Brightness 80 is lowered to 55 and ends at 50, while a step up leaves 80 as it is.
        value = std::clamp(value, range.lowest + range.step, range.highest + range.step) - range.step;
    }
    return adjust;
}

std::string repeatingCommandLine(std::span<const std::string> arguments, std::int32_t runMode,
                                 const ImageAdjust& adjust) {
    std::string line = "quorvix " + std::to_string(runMode) + " " + std::to_string(adjust.brightness) + " " +
                       std::to_string(adjust.contrast) + " " + std::to_string(adjust.color);
    // The options as given; the positionals are the ones above.
    for (const std::string& argument : arguments) {
        // The parser's own test, so an old "-20" is dropped as a positional.
        if (isOption(argument)) line += " " + shellWord(argument);
    }
    return line;
}

}  // namespace quorvix
