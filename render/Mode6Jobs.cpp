#include "render/Mode6Jobs.h"

namespace quorvix {

std::int32_t handOutLimit(std::int32_t s) {
    const std::int32_t a = (s - 5) & 0x1FF;
    return a * 512 + 20;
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
