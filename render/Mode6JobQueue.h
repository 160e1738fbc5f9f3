#pragma once
// The job protocol between mode 6's view pass and its two workers: jobLock over the job
// counters, the workersIdle event (worker to main thread) and one wake event per worker.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "base/Console.h"
#include "render/AutoResetEvent.h"
#include "render/Mode6Jobs.h"

namespace quorvix {

inline constexpr int kWorkers = 2;

class Mode6JobQueue {
public:
    // What one pass of a worker's loop found.
    struct Step {
        std::optional<Job> job;  // the job to decode; none: workersIdle has been signalled
        bool stop = false;       // the run is ending: the worker returns
    };

    // First half of the drain: resets workersIdle and tells whether jobs are still pending,
    // both under jobLock, so a stale signal can never end the wait that follows.
    bool drainPending();
    void waitIdle() { workersIdle_.wait(); }

    // Sets jobLimit under jobLock, then wakes worker 0 and worker 1.
    void handOut(std::int32_t jobLimit);

    // Steps 1 to 5 of a worker's loop, without its wait: takes a job (dropping the rest
    // during start-up), or signals workersIdle under jobLock when there is none.
    Step workerStep(std::int32_t packetCount, Console& console);
    void waitForWake(int index) { workerWake_[static_cast<std::size_t>(index)].wait(); }

    // Ends every worker at its next pass: the stop flag under jobLock, then both wakes.
    void stop();

    JobCounters counters();
    // The events themselves, for tests of the protocol.
    AutoResetEvent& workersIdle() { return workersIdle_; }
    AutoResetEvent& workerWake(int index) { return workerWake_[static_cast<std::size_t>(index)]; }

private:
    std::mutex jobLock_;
    JobCounters counters_;
    bool stopping_ = false;
    AutoResetEvent workersIdle_;
    std::array<AutoResetEvent, kWorkers> workerWake_;
};

}  // namespace quorvix
