#pragma once
// What the window's keys ask of the run while it goes on, besides the views the window shows
// itself: steps of the picture settings (1 and 2 brightness down and up, 3 and 4 contrast,
// 5 and 6 colour) and the pause of a paced replay (Space). The run takes them once a buffer.
#include <optional>
#include <vector>

namespace quorvix {

enum class PictureSetting { Brightness, Contrast, Color };

struct SettingStep {
    PictureSetting setting = PictureSetting::Brightness;
    bool up = false;
    bool operator==(const SettingStep&) const = default;
};

// The step of a digit key's character ('1' to '6'); none for any other.
constexpr std::optional<SettingStep> settingStepOf(char32_t key) {
    if (key < U'1' || key > U'6') return std::nullopt;
    const int index = static_cast<int>(key - U'1');
    return SettingStep{static_cast<PictureSetting>(index / 2), index % 2 == 1};
}

struct WindowRequests {
    std::vector<SettingStep> steps;  // in the order the keys were pressed
    bool pauseToggled = false;       // Space was pressed an odd number of times
};

}  // namespace quorvix
