#pragma once
// Mode 6 job numbering: a job is one line of one field slot, numbered slot * 512 + line
// (18 bits). The counters are guarded by jobLock; these functions take them already locked.
#include <cstdint>
#include <optional>

#include "base/Console.h"

namespace quorvix {

struct Job {
    std::int32_t slot = 0;
    std::int32_t line = 0;
    bool operator==(const Job&) const = default;
};

struct JobCounters {
    std::int32_t nextJob = 0;   // the next job to hand out
    std::int32_t jobLimit = 0;  // hand-out stops here
};

// While the stream has delivered no more valid packets than this, workers drop their jobs.
inline constexpr std::int32_t kStartUpPackets = 1125;

// The limit a view pass at field slot s sets: line 20 of slot s - 5.
std::int32_t handOutLimit(std::int32_t s);

// Takes the next job, if one is pending: after line 340 comes line 0 of the next slot,
// after slot 511 slot 0.
std::optional<Job> takeJob(JobCounters& counters);

// One pass of a worker's loop under jobLock: take a job, then, during start-up, print "*"
// and drop every job not yet taken (the one taken is still returned).
std::optional<Job> workerPass(JobCounters& counters, std::int32_t packetCount, Console& console);

}  // namespace quorvix
