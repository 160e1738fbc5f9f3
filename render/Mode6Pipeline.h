#pragma once
// Mode 6: the main thread stores each line; once a frame the view pass drains the workers,
// composes the picture from the planes, hands out the next frame's 682 jobs and presents.
// Two workers take the jobs and run the quad and pair decode of each.
//
// While the field numbers count up by one, a frame's jobs read only fields that are complete
// and are not stored into again for 512 fields. A stream whose field numbers jump (back, or
// ahead round the ring) can start a field on a slot the running frame's jobs read, so with
// workers the main thread keeps this order: a field start waits, before it stores anything,
// until no job handed out and not yet done reads its slot (beforeStore). It never waits in
// step with the fields, and after a jump at most for the frame's 682 jobs.
//
// A jump also makes the next hand-out span up to the whole ring (about 174 000 jobs, some 256
// frames of decoding, which the next view pass would wait for while the device's FIFO of 4096
// lines fills). With workers a hand-out covers at most one frame's worth, N = 682 jobs: the
// frame a hand-out in step with the fields would cover, from line 20 two slots before the
// limit. The jobs passed over (of fields older than that frame) are never run: the frames that
// follow rewrite the cells they would have written, so the threaded picture comes back to the
// deterministic one within some fields of the jump. --deterministic keeps every hand-out whole.
#include <array>
#include <cstdint>
#include <thread>

#include "base/Console.h"
#include "base/Picture.h"
#include "base/PictureSink.h"
#include "decode/Colour.h"
#include "decode/LineDecoder.h"
#include "decode/PacketPlace.h"
#include "render/LiveStreamValues.h"
#include "render/Mode6Decode.h"
#include "render/Mode6JobQueue.h"
#include "render/Mode6Planes.h"
#include "render/Mode6Views.h"

namespace quorvix {

struct Mode6Options {
    // No threads: each hand-out's jobs run at once on the main thread, as one worker would.
    bool deterministic = false;
    // As when workerWake[0] cannot be made: the main thread quad-decodes every packet itself.
    bool withoutWorkers = false;
};

// Whether either decode of a job does anything: the workers pass over the jobs that do not
// (lines outside the decodes' ranges, even slots) without giving jobLock up.
bool jobDecodes(Job job);

class Mode6Pipeline {
public:
    // The picture exists already; the planes, job queue and workers are made here, in that
    // order. Each view pass presents the picture to `sink`.
    Mode6Pipeline(const LineDecoder& decoder, LiveStreamValues live, ImageAdjust adjust, Picture& picture,
                  PictureSink& sink, Console& console, Mode6Options options);
    ~Mode6Pipeline();  // stops and joins the workers
    Mode6Pipeline(const Mode6Pipeline&) = delete;
    Mode6Pipeline& operator=(const Mode6Pipeline&) = delete;

    // Before a packet is stored at `place`: at a field start, waits for the running jobs that
    // read the records of its slot, so that the main thread never writes a record a worker
    // reads.
    void beforeStore(const PacketPlace& place);
    // The rest of a packet once it is stored at `place`: the no-worker decode, and at line 20
    // of an odd field the view pass.
    void afterStore(const PacketPlace& place);
    void viewPass(const PacketPlace& place);
    // The arrow keys the next view passes select by.
    void setViewKeys(ViewKeys keys);
    // The picture settings from the next hand-out on: every job of one hand-out decodes with
    // the same settings (without workers, from the next packet on).
    void setAdjust(const ImageAdjust& adjust);
    // Steady-clock nanoseconds spent in view passes since the previous call.
    std::uint64_t takeViewPassTime();

    // Ends the workers after the job each one holds; jobs not yet taken stay pending.
    void stopWorkers();

    bool hasWorkers() const { return decoding_ == Decoding::Workers; }
    std::int32_t viewSelect() const { return viewSelect_; }
    Mode6Planes& planes() { return planes_; }
    const Mode6Planes& planes() const { return planes_; }
    Mode6JobQueue& jobQueue() { return queue_; }
    // The jobs the latest view pass handed out: a frame's worth (682) in step with the fields;
    // threaded, never more.
    std::int32_t lastHandOut() const { return lastHandOut_; }

private:
    enum class Decoding {
        Workers,         // two worker threads take the jobs
        AtHandOut,       // deterministic: the main thread runs each hand-out's jobs at once
        MainThreadQuad,  // no workers: the main thread quad-decodes each packet's line
    };

    void workerRoutine(int index);
    void runJobsNow();
    void decodeJob(Job job, const ImageAdjust& adjust);

    Picture& picture_;
    PictureSink& sink_;
    Console& console_;
    std::uint64_t viewPassTime_ = 0;
    ViewKeys viewKeys_;
    bool viewKeysSeen_ = true;  // whether a view pass has selected by viewKeys_
    // The main thread's settings: the next hand-out's, and those of the decodes without workers.
    ImageAdjust adjust_;
    bool adjustChanged_ = false;  // since the last hand-out
    Mode6Source source_;  // with adjust_, for the main thread's decodes
    Decoding decoding_;
    Mode6Planes planes_;
    Mode6JobQueue queue_;
    std::array<std::thread, kWorkers> workers_;
    std::int32_t viewSelect_ = 8;
    std::int32_t lastHandOut_ = 0;
};

}  // namespace quorvix
