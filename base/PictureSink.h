#pragma once
// Where a presented picture goes: the window, the snapshot, the video and the camera are peers
// behind this one interface, and the run chooses them in one place.
//
// Threads and lifetime: every call comes on the run's main thread (the transfer loop's). The
// picture belongs to the renderer; it lives until the run has called finish() on every sink
// and changes only on the main thread, between calls. A sink that works on the main thread
// (the window: its painting, its copy and its save keys) may keep the reference and read it
// there until finish(); a sink with a thread of its own copies what it needs during the call.
//
// Failure: a sink never ends the run. What fails while the run goes on (a full disk, a reader
// gone) is the sink's to handle and to report; finish() says whether the sink's output is
// whole, and a false there makes the run's exit status 2.
#include <cstdint>
#include <vector>

#include "base/Picture.h"

namespace quorvix {

// A picture as the renderer presented it.
struct Presented {
    const Picture& picture;
    // Stream time of the field start the picture was presented at, in packet slots (16384 a
    // second, idle ones included).
    std::uint64_t streamSlot = 0;
    // One of the 25 a second a video or a camera takes: in modes 0 to 5 every second field
    // start (the first included), in mode 6 every view pass. The window takes every present.
    bool frame = false;
};

class PictureSink {
public:
    virtual ~PictureSink() = default;

    // Once, when the renderer has made its picture (on the stream's first packet), before any
    // present: the window opens here.
    virtual void begin(const Picture& picture) = 0;
    // Right after each present.
    virtual void present(const Presented& presented) = 0;
    // Once, after the stream has ended: the picture as it stands at the end of the stream
    // scanned (`last`, with the lines drawn since the latest present), or null when the run
    // made none. False when what the sink wrote is not whole.
    virtual bool finish(const Picture* last, std::uint64_t streamSlot) = 0;
};

// The run's sinks as one: each call goes to every sink in the order they were added, which is
// also the order of their end-of-run lines.
class PictureSinks final : public PictureSink {
public:
    void add(PictureSink& sink) { sinks_.push_back(&sink); }

    void begin(const Picture& picture) override;
    void present(const Presented& presented) override;
    // Every sink finishes, whatever the ones before it said; false when any output is not whole.
    bool finish(const Picture* last, std::uint64_t streamSlot) override;

private:
    std::vector<PictureSink*> sinks_;
};

}  // namespace quorvix
