#pragma once
// Where the run's picture goes, chosen in one place: the snapshot, the video, the camera and the
// window, each a sink of the presented picture. They get it in that order, which is also the
// order of their end-of-run lines.
#include <memory>
#include <optional>

#include "app/RunSettings.h"
#include "app/RunVideo.h"
#include "base/Console.h"
#include "base/PictureSink.h"
#include "camera/CameraSink.h"
#include "display/DisplayBackend.h"
#include "display/ImageWindow.h"
#include "display/SnapshotWriter.h"

namespace quorvix {

class RunOutputs {
public:
    // The outputs the options ask for that exist before streaming: the snapshot, the video and
    // the camera. False, with the message printed, when one cannot be made.
    bool open(const RunSettings& settings, Console& errors);
    // The window, on the display opened once the stream has started.
    void showOn(DisplayBackend& display, std::int32_t runMode, bool adaptive = false);

    // What the renderer presents to.
    PictureSink& sink() { return sinks_; }
    // The window from showOn() on; none in a mode without a picture.
    ImageWindow* window() { return window_ ? &*window_ : nullptr; }
    // Every output's end with the picture as it stands; false when one is not whole.
    bool finish(const Picture* last, std::uint64_t streamSlot) { return sinks_.finish(last, streamSlot); }
    // Every output that takes the stream as it goes has ended before the run (the video; a
    // camera keeps serving its consumers to the end): for a run without a window nothing is left
    // to do. False when there is none.
    bool streamOutputsEnded() const { return video_.ended() && !camera_; }

private:
    bool openCamera(const RunSettings& settings, Console& errors);

    std::optional<SnapshotWriter> snapshot_;
    RunVideo video_;  // discarded if the run does not start
    std::unique_ptr<CameraSink> camera_;
    std::optional<ImageWindow> window_;
    PictureSinks sinks_;
};

}  // namespace quorvix
