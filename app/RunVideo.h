#pragma once
// --video in a run: the writer made before the run starts, for the mode's picture size and
// pixel aspect; the frames among the presented pictures handed to it at their stream time; the
// picture as it stands written as the last frame however the run ends (the mode's empty
// picture, when the run made none). A run that never started streaming leaves no video.
#include <memory>
#include <optional>

#include "app/RunSettings.h"
#include "base/Console.h"
#include "base/PictureSink.h"
#include "video/VideoWriter.h"

namespace quorvix {

class RunVideo final : public PictureSink {
public:
    RunVideo() = default;
    ~RunVideo() override;  // a video not finished is discarded
    RunVideo(const RunVideo&) = delete;
    RunVideo& operator=(const RunVideo&) = delete;

    // Nothing to make without --video, or in a mode without a picture (a line on `errors`
    // says so). False, with the message printed, when the video cannot be made.
    bool open(const RunSettings& settings, Console& errors);

    void begin(const Picture&) override {}
    // A frame, at the stream time of the field start it was presented at (in modes 0 to 5 the
    // presenting packet itself; mode 6's view pass comes 20 lines later in the same field,
    // about 1 ms, the same for every frame). Nothing without a video, or after finish().
    void present(const Presented& presented) override;
    // The last picture (the empty one, with a line saying so, if the renderer made none) as the
    // last frame at the end of the stream scanned, then the summary line; false when the video
    // could not be written.
    bool finish(const Picture* last, std::uint64_t streamSlot) override;
    // There is a video and nothing more goes into it: its reader went away or a write failed.
    bool ended() const;

private:
    std::unique_ptr<VideoWriter> writer_;
    std::optional<Picture> blank_;
    Console* errors_ = nullptr;
};

}  // namespace quorvix
