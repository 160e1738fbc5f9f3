#pragma once
// A run of the virtual grabber through a mode's renderer in this process, headless and unpaced,
// handing over every picture the renderer presents with the moment of source time it is shown
// at: what the live figures (quorvix-tour-live) and their end-to-end tests measure.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "sim/Scene.h"
#include "sim/SimOptions.h"

namespace quorvix {

struct LiveRunSettings {
    std::int32_t runMode = 6;
    SimOptions sim;
    double seconds = 3.0;  // of stream
    bool deterministic = false;
    bool adaptive = false;
    std::optional<Scene> scene;  // filmed instead of sim.scene
};

struct ShownPicture {
    std::span<const std::uint32_t> pixels;  // 0x00RRGGBB, row-major from the top
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t fieldNumber = 0;  // of the packet the picture was presented at
    std::int32_t lineInField = 0;
    double seconds = 0.0;  // source time of that packet's line
    // The adaptive picture's motion test since the start: samples tested, and found changed.
    std::int64_t samplesTested = 0;
    std::int64_t changesFound = 0;
};

// The motion test's counts over the pictures added, from the first on.
class MotionCounts {
public:
    void add(const ShownPicture& shown) {
        if (testedFrom_ < 0) {
            testedFrom_ = shown.samplesTested;
            changedFrom_ = shown.changesFound;
        }
        tested = shown.samplesTested - testedFrom_;
        changed = shown.changesFound - changedFrom_;
    }
    std::int64_t tested = 0;
    std::int64_t changed = 0;

private:
    std::int64_t testedFrom_ = -1;
    std::int64_t changedFrom_ = 0;
};

// Source time of line `lineInField` of field `fieldNumber` (no lines dropped) with a timebase
// error of `eps` ppm.
double lineSeconds(std::int32_t fieldNumber, std::int32_t lineInField, double eps);

// False when the run could not start or ended early (the message on standard error).
bool runLive(const LiveRunSettings& settings, const std::function<void(const ShownPicture&)>& shown);

}  // namespace quorvix
