#pragma once
// Mode 6: the main thread stores each line; once a frame the view pass drains the workers,
// composes the window from the planes, hands out the next frame's 682 jobs and presents.
// Two workers take the jobs and run the quad and pair decode of each.
#include <array>
#include <cstdint>
#include <thread>

#include "decode/Colour.h"
#include "base/Console.h"
#include "decode/LineDecoder.h"
#include "decode/PacketPlace.h"
#include "display/ImageWindow.h"
#include "render/LiveStreamValues.h"
#include "render/Mode6Decode.h"
#include "render/Mode6JobQueue.h"
#include "render/Mode6Planes.h"

namespace quorvix {

struct Mode6Options {
    // No threads: each hand-out's jobs run at once on the main thread, as one worker would.
    bool deterministic = false;
    // As when workerWake[0] cannot be made: the main thread quad-decodes every packet itself.
    bool withoutWorkers = false;
};

class Mode6Pipeline {
public:
    // The window exists already; the planes, job queue and workers are made here, in that order.
    Mode6Pipeline(const LineDecoder& decoder, LiveStreamValues live, const ImageAdjust& adjust, ImageWindow& window,
                  Console& console, std::uint64_t& timeAccumulator, Mode6Options options);
    ~Mode6Pipeline();  // stops and joins the workers
    Mode6Pipeline(const Mode6Pipeline&) = delete;
    Mode6Pipeline& operator=(const Mode6Pipeline&) = delete;

    // The rest of a packet once it is stored at `place`: the no-worker decode, and at line 20
    // of an odd field the view pass.
    void afterStore(const PacketPlace& place);
    void viewPass(std::int32_t s);

    // Ends the workers after the job each one holds; jobs not yet taken stay pending.
    void stopWorkers();

    bool hasWorkers() const { return decoding_ == Decoding::Workers; }
    std::int32_t viewSelect() const { return viewSelect_; }
    Mode6Planes& planes() { return planes_; }
    const Mode6Planes& planes() const { return planes_; }
    Mode6JobQueue& jobQueue() { return queue_; }

private:
    enum class Decoding {
        Workers,         // two worker threads take the jobs
        AtHandOut,       // deterministic: the main thread runs each hand-out's jobs at once
        MainThreadQuad,  // no workers: the main thread quad-decodes each packet's line
    };

    void workerRoutine(int index);
    void runJobsNow();
    void decodeJob(Job job);

    ImageWindow& window_;
    Console& console_;
    std::uint64_t& timeAccumulator_;
    Mode6Source source_;
    Decoding decoding_;
    Mode6Planes planes_;
    Mode6JobQueue queue_;
    std::array<std::thread, kWorkers> workers_;
    std::int32_t viewSelect_ = 8;
};

}  // namespace quorvix
