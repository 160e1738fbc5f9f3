/*
 * Makes the picture's outputs from the options and adds them to one sink list, through which the
 * renderer's pictures and the end of the run reach them. The order of the add() calls sets the
 * order of delivery, so open() has to come before showOn() for the window to be last. An output
 * that was not asked for is no error.
 */
#include "app/RunOutputs.h"

#include "app/FilePlacing.h"
#include "render/ModePictures.h"

namespace quorvix {

bool RunOutputs::open(const RunSettings& settings, Console& errors) {
    if (settings.options.snapshotPath) {
        snapshot_.emplace(*settings.options.snapshotPath, blankPicture(settings.runMode, settings.options.adaptive), settings.runMode,
                          errors, settings.options.snapshotShape, placingRules(settings.options, "--snapshot"));
        sinks_.add(*snapshot_);
    }
    if (!video_.open(settings, errors)) return false;
    // Added even without --video; its present() and finish() then do nothing, and finish() returns
    // true.
    sinks_.add(video_);
    return openCamera(settings, errors);
}

bool RunOutputs::openCamera(const RunSettings& settings, Console& errors) {
    if (!settings.options.cameraName) return true;
    const ModePicture* picture = modePicture(settings.runMode, settings.options.adaptive);
    if (picture == nullptr) {
        errors.print("quorvix: mode %d has no picture; no camera published\n", settings.runMode);
        return true;
    }
    std::string error;
    camera_ = CameraSink::create(
        {*settings.options.cameraName, picture->width, picture->height,
         pixelAspect(settings.runMode, settings.options.adaptive)},
        errors, error);
    if (!camera_) {
        errors.write(error + "\n");
        return false;
    }
    if (!settings.options.quiet) {
        errors.print("quorvix: camera \"%s\" published (PipeWire node %u)\n", settings.options.cameraName->c_str(),
                     camera_->nodeId());
    }
    // Reached only with a camera made, so the list never gets one from a null pointer.
    sinks_.add(*camera_);
    return true;
}

void RunOutputs::showOn(DisplayBackend& display, std::int32_t runMode, bool adaptive) {
    const ModePicture* picture = modePicture(runMode, adaptive);
    if (picture == nullptr) return;  // a mode without a picture opens no window
    // The window opens at the mode's window size, which is held apart from the picture's own width
    // and height.
    window_.emplace(display, runMode, picture->label, picture->windowWidth, picture->windowHeight);
    sinks_.add(*window_);
}

}  // namespace quorvix
