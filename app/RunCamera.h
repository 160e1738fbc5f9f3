#pragma once
// --camera in a run: the camera published before the run starts, for the mode's picture size
// and pixel aspect; the renderer's frames handed to it at their stream time (the same frames
// as the video's); the picture as it stands sent as the last frame however the run ends.
// Until the renderer presents a Picture to its sinks, the window's store is copied into one.
#include <memory>

#include "app/RunSettings.h"
#include "base/Console.h"
#include "camera/CameraSink.h"
#include "capture/StreamState.h"
#include "render/Renderer.h"

namespace quorvix {

class RunCamera {
public:
    // Nothing to publish without --camera, or in a mode without a picture (a line on `errors`
    // says so). False, with the message printed, when the camera cannot be published.
    bool open(const RunSettings& settings, Console& errors);
    // A frame of the renderer, presented at the stream time of its field start.
    void frame(const ImageWindow& window, const StreamState& stream);
    // The window as it stands (if the renderer made one) as the last frame, then the summary.
    bool finish(const Renderer& renderer, const StreamState& stream);
    bool active() const { return camera_ != nullptr; }

private:
    std::unique_ptr<CameraSink> camera_;
    Picture picture_;  // the window's store, top row first
};

}  // namespace quorvix
