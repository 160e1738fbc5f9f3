#include "render/Mode6Jobs.h"

namespace quorvix {

std::int32_t handOutLimit(std::int32_t s) {
    const std::int32_t a = (s - 5) & 0x1FF;
    return a * 512 + 20;
}

std::int32_t jobsBetween(std::int32_t from, std::int32_t to) {
    if (from == to) return 0;
    const std::int32_t slots = ((to / 512) - (from / 512)) & 0x1FF;
    const std::int32_t jobs = slots * kLinesPerSlot + (to & 0x1FF) - (from & 0x1FF);
    return jobs > 0 ? jobs : jobs + 512 * kLinesPerSlot;
}

std::int32_t frameStart(std::int32_t jobLimit) {
    return (((jobLimit / 512) - kFrameJobs / kLinesPerSlot) & 0x1FF) * 512 + (jobLimit & 0x1FF);
}

bool jobReadsSlot(Job job, std::int32_t slot) {
    if ((job.slot & 1) == 0) return false;
    const std::int32_t after = (slot - job.slot) & 0x1FF;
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
    const Job job{counters.nextJob / 512, counters.nextJob & 0x1FF};
    counters.nextJob += 1;
    if (job.line == 340) counters.nextJob = (job.slot + 1) * 512;
    counters.nextJob &= 0x3FFFF;
    if (counters.nextJob == end) allTaken(counters);
    return job;
}

std::optional<Job> takeLastJob(JobCounters& counters) {
    const std::int32_t end = pendingEnd(counters);
    if (counters.nextJob == end) return std::nullopt;
    const std::int32_t slot = end / 512;
    const std::int32_t line = end & 0x1FF;
    const Job job = line == 0 ? Job{(slot - 1) & 0x1FF, 340} : Job{slot, line - 1};
    counters.backJob = job.slot * 512 + job.line;
    if (counters.nextJob == counters.backJob) allTaken(counters);
    return job;
}

WorkerPass workerPass(JobCounters& counters, std::int32_t packetCount, JobEnd end) {
    const std::optional<Job> job = end == JobEnd::Front ? takeJob(counters) : takeLastJob(counters);
    const bool startUp = packetCount <= kStartUpPackets;
    if (startUp) allTaken(counters);
    return WorkerPass{job, startUp};
}

}  // namespace quorvix
