/*
 * Ties an optional video file to a run: open() creates the writer, the frame sink feeds it
 * pictures, and finish() completes it. The writer's presence is the state they share; without one,
 * the sink is empty and finish() succeeds.
 */
#include "app/RunVideo.h"

#include "render/ModePictures.h"

namespace quorvix {

namespace {

StoredPicture storedPicture(const ImageWindow& window) {
    return {window.storedPixels(), window.width(), window.height(), window.stride()};
}

}  // namespace

// A writer still held here was never finished, as when the device did not start, so its output is
// discarded.
RunVideo::~RunVideo() {
    if (writer_) writer_->discard();
}

bool RunVideo::open(const RunSettings& settings, Console& errors) {
    const RunOptions& options = settings.options;
    if (!options.videoPath) return true;
    const ModePicture* mode = modePicture(settings.runMode);
    // Not a failure: the run goes on without a video.
    if (mode == nullptr) {
        errors.print("quorvix: mode %d has no picture; no video written\n", settings.runMode);
        return true;
    }
    const ModePicture& picture = *mode;
    // Only a replay or the virtual grabber can run unpaced; a grabber is always live.
    const bool paced = !(options.unpaced && (options.replayPath || options.sim));
    std::string error;
    writer_ = VideoWriter::create(
        {*options.videoPath, picture.width, picture.height, pixelAspect(settings.runMode), paced}, errors, error);
    if (!writer_) errors.write(error + "\n");
    return writer_ != nullptr;
}

// The sink refers to this object and to the stream, so both must outlive its use.
FrameSink RunVideo::frameSink(const StreamState& stream) {
    if (!writer_) return {};
    // Presents after finish() (a finished replay's window) add nothing.
    return [this, &stream](const ImageWindow& window) {
        if (writer_) writer_->write(storedPicture(window), stream.fieldStartSlot);
    };
}

bool RunVideo::finish(const Renderer& renderer, const StreamState& stream) {
    if (!writer_) return true;
    const ImageWindow* window = renderer.imageWindow();
    const VideoCounts counts =
        window ? writer_->finish(storedPicture(*window), stream.scannedSlots) : writer_->finish();
    // Dropped so that the destructor does not discard the finished file.
    writer_.reset();
    return !counts.failed;
}

}  // namespace quorvix
