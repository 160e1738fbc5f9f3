#include "app/RunOutputs.h"

#include "app/FilePlacing.h"
#include "render/ModePictures.h"

namespace quorvix {

bool RunOutputs::open(const RunSettings& settings, Console& errors) {
    if (settings.options.snapshotPath) {
        snapshot_.emplace(*settings.options.snapshotPath, blankPicture(settings.runMode), settings.runMode, errors,
                          placingRules(settings.options, "--snapshot"));
        sinks_.add(*snapshot_);
    }
    if (!video_.open(settings, errors)) return false;
    sinks_.add(video_);
    return true;
}

void RunOutputs::showOn(DisplayBackend& display, std::int32_t runMode) {
    const ModePicture* picture = modePicture(runMode);
    if (picture == nullptr) return;  // a mode without a picture opens no window
    window_.emplace(display, runMode, picture->label, picture->windowWidth, picture->windowHeight);
    sinks_.add(*window_);
}

}  // namespace quorvix
