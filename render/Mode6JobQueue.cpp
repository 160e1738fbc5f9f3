#include "render/Mode6JobQueue.h"

namespace quorvix {

bool Mode6JobQueue::drainPending() {
    std::lock_guard guard(jobLock_);
    workersIdle_.reset();
    return counters_.nextJob != counters_.jobLimit;
}

void Mode6JobQueue::handOut(std::int32_t jobLimit) {
    {
        std::lock_guard guard(jobLock_);
        counters_.jobLimit = jobLimit;
    }
    for (AutoResetEvent& wake : workerWake_) wake.set();
}

Mode6JobQueue::Step Mode6JobQueue::workerStep(std::int32_t packetCount, Console& console) {
    std::unique_lock guard(jobLock_);
    if (stopping_) return Step{std::nullopt, true};
    const std::optional<Job> job = workerPass(counters_, packetCount, console);
    // Give the lock up for a moment between taking the job and reporting idle.
    guard.unlock();
    guard.lock();
    if (!job) workersIdle_.set();
    return Step{job, false};
}

void Mode6JobQueue::stop() {
    {
        std::lock_guard guard(jobLock_);
        stopping_ = true;
    }
    for (AutoResetEvent& wake : workerWake_) wake.set();
}

JobCounters Mode6JobQueue::counters() {
    std::lock_guard guard(jobLock_);
    return counters_;
}

}  // namespace quorvix
