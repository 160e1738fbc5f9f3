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

    // Right after each present.
    virtual void present(const Presented& presented) = 0;
    // Once, after the stream has ended: the picture as it stands at the end of the stream
    // scanned (`last`, with the lines drawn since the latest present), or null when the run
    // made none. False when what the sink wrote is not whole.
    virtual bool finish(const Picture* last, std::uint64_t streamSlot) = 0;
};

}  // namespace quorvix
