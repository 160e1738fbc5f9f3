/*
 * Hands out decode jobs from a ring of job numbers, upward from the front or downward from the
 * back, until both ends meet. The two takers share one JobCounters, and pendingEnd shows the front
 * where the back has got to. The other functions do the ring arithmetic for limits, starts and
 * distances.
 */
#include "render/Mode6Jobs.h"

namespace quorvix {

std::int32_t handOutLimit(std::int32_t s) {
    return jobNumber(Job{LineStore::wrapSlot(s - 5), 20});
}

std::int32_t jobsBetween(std::int32_t from, std::int32_t to) {
    if (from == to) return 0;
    const Job first = jobOfNumber(from);
    const Job last = jobOfNumber(to);
    const std::int32_t jobs = LineStore::wrapSlot(last.slot - first.slot) * kLinesPerSlot + last.line - first.line;
    return jobs > 0 ? jobs : jobs + LineStore::kSlots * kLinesPerSlot;
}

std::int32_t frameStart(std::int32_t jobLimit) {
    const Job limit = jobOfNumber(jobLimit);
    return jobNumber(Job{LineStore::wrapSlot(limit.slot - kFrameJobs / kLinesPerSlot), limit.line});
}

bool jobReadsSlot(Job job, std::int32_t slot) {
    if ((job.slot & 1) == 0) return false;
    // The distance is taken round the ring, so a job of slot 511 reads slot 3 (distance 4).
    const std::int32_t after = LineStore::wrapSlot(slot - job.slot);
    return after == 0 || after == 1 || after == 4 || after == 5;
}

namespace {

// Every job is taken: the next hand-out goes on from the limit.
void allTaken(JobCounters& counters) {
    counters.nextJob = counters.jobLimit;
    counters.backJob = -1;
}

}  // namespace

std::optional<Job> takeJob(JobCounters& counters) {
    const std::int32_t end = pendingEnd(counters);
    if (counters.nextJob == end) return std::nullopt;
    const Job job = jobOfNumber(counters.nextJob);
    counters.nextJob += 1;
    if (job.line == kLastJobLine) counters.nextJob = jobNumber(Job{job.slot + 1, 0});
    counters.nextJob &= kJobNumbers - 1;
    // Moving on to the limit keeps a later hand-out from repeating jobs taken from the back.
    if (counters.nextJob == end) allTaken(counters);
    return job;
}

std::optional<Job> takeLastJob(JobCounters& counters) {
    const std::int32_t end = pendingEnd(counters);
    if (counters.nextJob == end) return std::nullopt;
    const Job after = jobOfNumber(end);
    const Job job = after.line == 0 ? Job{LineStore::wrapSlot(after.slot - 1), kLastJobLine} : Job{after.slot, after.line - 1};
    counters.backJob = jobNumber(job);
    if (counters.nextJob == counters.backJob) allTaken(counters);
    return job;
}

WorkerPass workerPass(JobCounters& counters, std::int32_t packetCount, JobEnd end) {
    const std::optional<Job> job = end == JobEnd::Front ? takeJob(counters) : takeLastJob(counters);
    const bool startUp = packetCount <= kStartUpPackets;
    // Runs after the take, so the job already taken survives the drop.
    if (startUp) allTaken(counters);
    return WorkerPass{job, startUp};
}

}  // namespace quorvix
