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

std::optional<Job> takeJob(JobCounters& counters) {
    if (counters.nextJob == counters.jobLimit) return std::nullopt;
    const Job job{counters.nextJob / 512, counters.nextJob & 0x1FF};
    counters.nextJob += 1;
    if (job.line == 340) counters.nextJob = (job.slot + 1) * 512;
    counters.nextJob &= 0x3FFFF;
    return job;
}

std::optional<Job> workerPass(JobCounters& counters, std::int32_t packetCount, Console& console) {
    const std::optional<Job> job = takeJob(counters);
    if (packetCount <= kStartUpPackets) {
        console.write("*");
        counters.nextJob = counters.jobLimit;
    }
    return job;
}

}  // namespace quorvix
