#include "render/Mode6JobQueue.h"

namespace quorvix {

bool Mode6JobQueue::drainPending() {
    std::lock_guard guard(jobLock_);
    workersIdle_.reset();
    return counters_.nextJob != pendingEnd(counters_);
}

std::int32_t Mode6JobQueue::handOut(std::int32_t jobLimit, bool bounded) {
    std::int32_t pending = 0;
    {
        std::lock_guard guard(jobLock_);
        // The view pass hands out after the drain, when every job is taken (backJob is -1); a
        // hand-out over jobs still pending (only the protocol's tests make one) hands the jobs
        // already taken from the back out again.
        counters_.jobLimit = jobLimit;
        counters_.backJob = -1;
        if (bounded && jobsBetween(counters_.nextJob, jobLimit) > kFrameJobs) counters_.nextJob = frameStart(jobLimit);
        pending = jobsBetween(counters_.nextJob, jobLimit);
    }
    for (AutoResetEvent& wake : workerWake_) wake.set();
    return pending;
}

void Mode6JobQueue::setAdjust(const ImageAdjust& adjust) {
    std::lock_guard guard(jobLock_);
    adjust_ = adjust;
}

Mode6JobQueue::Step Mode6JobQueue::workerStep(int worker, std::int32_t packetCount, Console& console,
                                              JobFilter decodes) {
    std::unique_lock guard(jobLock_);
    std::int32_t& held = held_[static_cast<std::size_t>(worker)];
    if (held != kNoJob) {
        held = kNoJob;
        if (readersWaiting_ != 0) jobDone_.notify_all();
    }
    if (stopping_) return Step{std::nullopt, true, {}};
    const JobEnd end = worker == 0 ? JobEnd::Front : JobEnd::Back;
    WorkerPass pass = workerPass(counters_, packetCount, end);
    int marks = pass.startUpMark ? 1 : 0;
    while (pass.job && decodes != nullptr && !decodes(*pass.job)) {
        pass = workerPass(counters_, packetCount, end);
        marks += pass.startUpMark ? 1 : 0;
    }
    if (pass.job) held = jobNumber(*pass.job);
    // Taken with the job in the same hold of the lock.
    const ImageAdjust adjust = adjust_;
    // Idle in the same hold of the lock that found no job: a drain resets the signal and tests
    // for pending jobs under the lock, so a signal given later, after a hand-out and a drain
    // that came in between, would end the drain's wait with that hand-out's jobs still pending.
    if (!pass.job) workersIdle_.set();
    // The passes' "*" once the lock is given up: a console write takes far longer than the
    // fraction of a microsecond the lock is meant to be held. With a job the lock is given up
    // to run it: giving it up and taking it again first would only let another thread in
    // between, which it may do just as well now.
    guard.unlock();
    for (int n = 0; n < marks; ++n) console.write("*");
    return pass.job ? Step{pass.job, false, adjust} : Step{std::nullopt, false, {}};
}

bool Mode6JobQueue::jobReads(std::int32_t slot) const {
    for (const std::int32_t job : held_) {
        if (job != kNoJob && jobReadsSlot(jobOfNumber(job), slot)) return true;
    }
    // Once the workers are stopping, the jobs not yet taken are never run.
    const std::int32_t end = pendingEnd(counters_);
    if (stopping_ || counters_.nextJob == end) return false;
    // The pending jobs, slot by slot: from the next job's slot to the slot where they end.
    const std::int32_t last = jobOfNumber(end).slot;
    for (std::int32_t pending = jobOfNumber(counters_.nextJob).slot;; pending = LineStore::wrapSlot(pending + 1)) {
        if (jobReadsSlot(Job{pending, 0}, slot)) return true;
        if (pending == last) return false;
    }
}

void Mode6JobQueue::waitForReadersOf(std::int32_t slot) {
    std::unique_lock guard(jobLock_);
    ++readersWaiting_;
    jobDone_.wait(guard, [&] { return !jobReads(slot); });
    --readersWaiting_;
}

bool Mode6JobQueue::anyJobReads(std::int32_t slot) {
    std::lock_guard guard(jobLock_);
    return jobReads(slot);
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
