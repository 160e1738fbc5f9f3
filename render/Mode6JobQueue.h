#pragma once
// The job protocol between mode 6's view pass and its two workers: jobLock over the job
// counters, the workersIdle event (worker to main thread) and one wake event per worker.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "base/AutoResetEvent.h"
#include "base/CacheLine.h"
#include "base/Console.h"
#include "base/SpinningLock.h"
#include "decode/Colour.h"
#include "render/Mode6Jobs.h"

namespace quorvix {

inline constexpr int kWorkers = 2;

class Mode6JobQueue {
public:
    // What one pass of a worker's loop found.
    struct Step {
        std::optional<Job> job;  // the job to decode; none: workersIdle has been signalled
        bool stop = false;       // the run is ending: the worker returns
        ImageAdjust adjust;      // the picture settings the job decodes with
    };

    // First half of the drain: resets workersIdle and tells whether jobs are still pending,
    // both under jobLock, so a stale signal can never end the wait that follows.
    bool drainPending();
    void waitIdle() { workersIdle_.wait(); }

    // Sets jobLimit under jobLock, then wakes worker 0 and worker 1. Returns how many jobs are
    // pending. Bounded (threaded runs), a hand-out that would cover more than a frame's worth
    // (after the field numbers jumped: up to the whole ring, longer than the device's FIFO can
    // wait for the drain) covers only the last frame's worth before the limit, the frame a
    // hand-out in step with the fields would cover; the jobs passed over are never run.
    std::int32_t handOut(std::int32_t jobLimit, bool bounded = false);
    // The picture settings of the jobs taken from now on, under jobLock: a worker takes them
    // with its job in the same hold of the lock, so a change reaches the workers whole and
    // without a race, and a job that is running keeps the settings it was taken with.
    void setAdjust(const ImageAdjust& adjust);

    // Which jobs do any work, when a worker asks to pass over those that do not.
    using JobFilter = bool (*)(Job);

    // Steps 1 to 5 of a worker's loop, without its wait: takes a job (dropping the rest
    // during start-up), or signals workersIdle under jobLock when there is none, and still
    // none once the lock is taken again to signal. The job the same worker took at its
    // previous step is done by now. Worker 0 takes the hand-out's jobs from the front,
    // worker 1 from the back (JobEnd). A pass during start-up prints "*", written once
    // jobLock is given up.
    //
    // With `decodes`, a job for which it is false is done the moment it is taken: the
    // worker's next pass follows at once, without giving jobLock up, as if no other thread
    // had taken the lock in between. Each pass still prints its "*" during start-up, and the
    // step returns the first job that does work, or none after the pass that found none.
    Step workerStep(int worker, std::int32_t packetCount, Console& console, JobFilter decodes = nullptr);
    void waitForWake(int index) { workerWake_[static_cast<std::size_t>(index)].wait(); }

    // Waits until no job handed out and not yet done reads the stored lines of field slot
    // `slot`: the main thread calls it before it stores a new field there. In step with the
    // fields that never waits; after a jump of the field numbers onto the fields of the
    // running frame it waits for the jobs that read them.
    void waitForReadersOf(std::int32_t slot);
    // Whether a job pending or running reads field slot `slot` (what the wait above waits out).
    bool anyJobReads(std::int32_t slot);

    // Ends every worker at its next pass: the stop flag under jobLock, then both wakes.
    void stop();

    JobCounters counters();
    // The events themselves, for tests of the protocol.
    AutoResetEvent& workersIdle() { return workersIdle_; }
    AutoResetEvent& workerWake(int index) { return workerWake_[static_cast<std::size_t>(index)]; }

private:
    bool jobReads(std::int32_t slot) const;

    static constexpr std::int32_t kNoJob = -1;

    // What a worker's step reads and writes lies on one cache line, so that a step moves one
    // line between the workers' cores; the events (each on a line of its own) and the
    // condition variable stay off it, so a thread spinning on an event does not pull it away.
    alignas(kCacheLine) SpinningLock jobLock_;
    JobCounters counters_;
    std::array<std::int32_t, kWorkers> held_{kNoJob, kNoJob};  // the job number each worker is running
    bool stopping_ = false;
    ImageAdjust adjust_;
    std::int32_t readersWaiting_ = 0;     // main threads in waitForReadersOf: only then is jobDone notified
    std::condition_variable_any jobDone_;  // a worker has finished a job
    AutoResetEvent workersIdle_;
    std::array<AutoResetEvent, kWorkers> workerWake_;
};

}  // namespace quorvix
