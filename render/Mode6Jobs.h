#pragma once
// Mode 6 job numbering: a job is one line of one field slot, numbered slot * 512 + line
// (18 bits). The counters are guarded by jobLock; these functions take them already locked.
#include <cstdint>
#include <optional>

#include "decode/LineStore.h"

namespace quorvix {

struct Job {
    std::int32_t slot = 0;
    std::int32_t line = 0;
    bool operator==(const Job&) const = default;
};

// The lines of a slot that are jobs, 0..kLastJobLine; a frame's worth of jobs, the 682 (two
// slots of 341 lines) that a view pass hands out while the field numbers count up by one.
inline constexpr std::int32_t kLinesPerSlot = 341;
inline constexpr std::int32_t kLastJobLine = kLinesPerSlot - 1;
inline constexpr std::int32_t kFrameJobs = 2 * kLinesPerSlot;

// A job's number and the job of a number: the line in the low 9 bits, the slot above them.
inline constexpr std::int32_t kJobLineBits = 9;
constexpr std::int32_t jobNumber(Job job) { return job.slot << kJobLineBits | job.line; }
constexpr Job jobOfNumber(std::int32_t number) {
    return Job{number >> kJobLineBits, number & ((1 << kJobLineBits) - 1)};
}
// Job numbers wrap with the slot ring.
inline constexpr std::int32_t kJobNumbers = LineStore::kSlots << kJobLineBits;

struct JobCounters {
    std::int32_t nextJob = 0;   // the next job to hand out from the front
    std::int32_t jobLimit = 0;  // hand-out stops here
    // The last job taken from the back of the hand-out, or -1 when none has been: the jobs
    // from here to the limit are taken. Once front and back meet, nextJob is the limit.
    std::int32_t backJob = -1;
};

// Where the pending jobs end: the limit, or the last job taken from the back.
inline std::int32_t pendingEnd(const JobCounters& counters) {
    return counters.backJob < 0 ? counters.jobLimit : counters.backJob;
}

// While the stream has delivered no more valid packets than this, workers drop their jobs.
inline constexpr std::int32_t kStartUpPackets = 1125;

// The limit a view pass at field slot s sets: line 20 of slot s - 5.
std::int32_t handOutLimit(std::int32_t s);

// How many jobs takeJob hands out from `from` until it meets `to` (a whole ring of 512 slots,
// 174 592 jobs, when `to` lies just behind `from`).
std::int32_t jobsBetween(std::int32_t from, std::int32_t to);
// The job a frame's worth before `jobLimit`, where a hand-out in step with the fields starts.
std::int32_t frameStart(std::int32_t jobLimit);

// Whether a job reads the stored lines of field slot `slot`: the decodes of an odd slot a
// read slots a, a + 1, a + 4 and a + 5 (decodeQuadLine, decodePairLine); even slots decode
// nothing.
bool jobReadsSlot(Job job, std::int32_t slot);

// Takes the next job, if one is pending: after line kLastJobLine comes line 0 of the next slot,
// after slot 511 slot 0.
std::optional<Job> takeJob(JobCounters& counters);
// Takes the last pending job, the one before those already taken from the back: before line 0
// of a slot comes line kLastJobLine of the slot before, before slot 0 slot 511.
std::optional<Job> takeLastJob(JobCounters& counters);

// Which end of a hand-out a worker takes its jobs from. Worker 0 (and the deterministic run)
// takes them in order from the front, worker 1 from the back: each then decodes a run of
// neighbouring lines and stores into plane rows the other does not touch, but where they
// meet, instead of the two alternating line by line over every row.
enum class JobEnd { Front, Back };

// What one pass of a worker's loop found.
struct WorkerPass {
    std::optional<Job> job;
    // The pass fell in the start-up period: it owes the console a "*", which the worker
    // writes once it has given jobLock up.
    bool startUpMark = false;
};

// One pass of a worker's loop under jobLock: take a job, then, during start-up, drop every
// job not yet taken (the one taken is still returned) and mark the pass.
WorkerPass workerPass(JobCounters& counters, std::int32_t packetCount, JobEnd end = JobEnd::Front);

}  // namespace quorvix
