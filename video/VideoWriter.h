#pragma once
// Records the presented pictures as a video: .mkv (FFV1, lossless), .mp4 (H.264, for
// viewing) or YUV4MPEG2 (.y4m, and any named pipe, for another program to read). Frames go
// to a writer thread through a bounded queue, so the run never waits for the encoder, nor
// for a pipe's reader, and each frame's time comes from stream time, not the wall clock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/Console.h"
#include "base/OutputFile.h"
#include "base/Picture.h"
#include "base/PixelAspect.h"
#include "video/FrameClock.h"
#include "video/FrameQueue.h"
#include "video/VideoContainer.h"
#include "video/VideoEncoder.h"

namespace quorvix {

struct VideoSettings {
    std::string path;
    std::int32_t width = 0;  // the picture size every frame has
    std::int32_t height = 0;
    PixelAspect aspect;      // written into the stream as its sample aspect ratio
    bool paced = true;       // a live run: a full queue drops the new frame instead of waiting
};

struct VideoCounts {
    std::int64_t written = 0;  // frames in the video (in .y4m, repeats that fill lost time too)
    std::int64_t dropped = 0;  // pictures handed over that are not in it
    // The file could not be written whole or given its name, or a pipe was never opened by a
    // reader (a reader going away or stopping is not a failure of the video).
    bool failed = false;
};

class VideoWriter {
public:
    static constexpr std::size_t kQueueFrames = 8;
    // No progress for this long: a stuck reader. An unpaced run stops waiting for the writer;
    // at the end, the wait for the reader stops.
    static constexpr std::chrono::seconds kStallTime = kReaderStallTime;

    // Everything that can fail before the first frame is tried now: the name, the file (its
    // temporary name beside it), the encoder and, for a file, the header. Nothing, with
    // `error` set to the whole message, when the video cannot be made. A file takes its name
    // once its first frame is in it, so that a run killed from then on leaves every frame
    // written so far readable under the name; `rules` say how it takes it.
    static std::unique_ptr<VideoWriter> create(const VideoSettings& settings, Console& errors, std::string& error,
                                               ReplacementRules rules = {});
    ~VideoWriter();  // finish() without a last picture, if it was not called
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Hands over a presented picture shown at `streamSlot` packet slots (16384 a second) of
    // stream time; the copy is made here. A picture of another size than the settings' is
    // dropped.
    void write(const Picture& picture, std::uint64_t streamSlot);
    // Writes the picture as it stands as the last frame, closes the video so that it plays
    // (for a pipe, once its reader takes nothing for kStallTime it is left), and prints
    // "quorvix: video FILE: N frames written, M dropped" on the errors console ("; it ends
    // early" when a write failed, "; no video written" when no frame got into the file), or
    // "quorvix: video PIPE: nobody read the video".
    VideoCounts finish(const Picture& last, std::uint64_t streamSlot);
    // The run never started: the writer stops, no file is left under the name and nothing is
    // printed.
    void discard();
    // The video has ended before the run (its reader went away, a write failed): nothing more
    // goes into it.
    bool ended() const { return ended_.load(std::memory_order_relaxed); }

    VideoContainer container() const { return destination_.container; }

private:
    enum class Stage { WaitingForReader, Writing, Ended };

    VideoWriter(const VideoSettings& settings, VideoDestination destination, Console& errors);
    bool fits(const Picture& picture) const;
    void copy(const Picture& picture, QueuedFrame& frame) const;
    void stopThread();
    VideoCounts close();
    void run();
    void writeFrame(const QueuedFrame& frame);
    // The file's name, once a whole frame is in it.
    void placeOnceWritten();
    void end();

    const VideoSettings settings_;
    const VideoDestination destination_;
    const FrameSize encoded_;
    Console& errors_;
    FrameQueue queue_;
    std::unique_ptr<OutputFile> target_;
    std::unique_ptr<VideoEncoder> encoder_;
    FrameClock clock_;           // the run's thread
    std::int64_t offered_ = 0;   // the run's thread
    bool finished_ = false;
    VideoCounts counts_;
    std::atomic<bool> ended_{false};
    // The writer thread's, read after it is joined.
    Stage stage_ = Stage::Writing;
    std::optional<std::int64_t> lastPlace_;
    std::int64_t repeats_ = 0;
    bool placeTried_ = false;
    bool placeFailed_ = false;
    std::thread thread_;
};

}  // namespace quorvix
