#include "app/RunVideo.h"

#include "app/FilePlacing.h"
#include "render/ModePictures.h"

namespace quorvix {

// A writer still held here was never finished, as when the device did not start, so its output is
// discarded.
RunVideo::~RunVideo() {
    if (writer_) writer_->discard();
}

bool RunVideo::open(const RunSettings& settings, Console& errors) {
    const RunOptions& options = settings.options;
    if (!options.videoPath) return true;
    const ModePicture* mode = modePicture(settings.runMode, options.adaptive);
    if (mode == nullptr) {
        errors.print("quorvix: mode %d has no picture; no video written\n", settings.runMode);
        return true;
    }
    const ModePicture& picture = *mode;
    // Only a replay or the virtual grabber can run unpaced; a grabber is always live.
    const bool paced = !(options.unpaced && (options.replayPath || options.sim));
    std::string error;
    writer_ = VideoWriter::create(
        {*options.videoPath, picture.width, picture.height, pixelAspect(settings.runMode, options.adaptive), paced}, errors, error,
        placingRules(options, "--video"));
    if (!writer_) {
        errors.write(error + "\n");
        return false;
    }
    blank_ = blankPicture(settings.runMode, options.adaptive);
    errors_ = &errors;
    return true;
}

void RunVideo::present(const Presented& presented) {
    if (writer_ && presented.frame) writer_->write(presented.picture, presented.streamSlot);
}

bool RunVideo::finish(const Picture* last, std::uint64_t streamSlot) {
    if (!writer_) return true;
    if (last == nullptr) {
        // No packet came (or none of this mode's): the mode's picture as it starts, as the
        // snapshot has it.
        last = &*blank_;
        errors_->write("quorvix: no video arrived; the video is one empty frame\n");
    }
    const VideoCounts counts = writer_->finish(*last, streamSlot);
    writer_.reset();
    return !counts.failed;
}

bool RunVideo::ended() const { return writer_ && writer_->ended(); }

}  // namespace quorvix
