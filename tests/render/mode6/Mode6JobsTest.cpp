// Job numbering, the start-up drop and the auto-reset wake protocol of the job queue.
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "render/Mode6JobQueue.h"
#include "render/Mode6Jobs.h"
#include "render/Mode6Pipeline.h"
#include "tests/render/mode6/Mode6Fixture.h"

namespace quorvix {
namespace {

struct OrderCase {
    Job taken;
    Job following;
};
void PrintTo(const OrderCase& c, std::ostream* out) { *out << "(" << c.taken.slot << ", " << c.taken.line << ")"; }

class JobOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(JobOrder, TakesTheJobThenPointsAtTheNextOne) {
    const OrderCase c = GetParam();
    JobCounters counters{c.taken.slot * 512 + c.taken.line, 0x3FFFF};
    EXPECT_EQ(takeJob(counters), c.taken);
    counters.jobLimit = -1;  // never met, so the next job is always there
    EXPECT_EQ(takeJob(counters), c.following);
}

INSTANTIATE_TEST_SUITE_P(Numbering, JobOrder,
                         testing::Values(OrderCase{{5, 17}, {5, 18}}, OrderCase{{5, 339}, {5, 340}},
                                         OrderCase{{5, 340}, {6, 0}}, OrderCase{{0, 340}, {1, 0}},
                                         OrderCase{{511, 340}, {0, 0}}));

TEST(JobOrder, NoJobWhenTheLimitIsReached) {
    JobCounters counters{2068, 2068};
    EXPECT_EQ(takeJob(counters), std::nullopt);
    EXPECT_EQ(counters.nextJob, 2068);
}

TEST(JobOrder, ViewPassAtSlot9HandsOutTheJobsUpToLine20OfSlot4) {
    EXPECT_EQ(handOutLimit(9), 4 * 512 + 20);
    EXPECT_EQ(handOutLimit(7), 1044);
    EXPECT_EQ(handOutLimit(3), 510 * 512 + 20);  // slots wrap below 0

    // The jobs since the pass at s = 7: lines 20..340 of slot 2, all of 3, 0..19 of 4.
    JobCounters counters{handOutLimit(7), handOutLimit(9)};
    std::vector<Job> jobs;
    while (const std::optional<Job> job = takeJob(counters)) jobs.push_back(*job);
    ASSERT_EQ(jobs.size(), 321u + 341u + 20u);
    EXPECT_EQ(jobs.front(), (Job{2, 20}));
    EXPECT_EQ(jobs.back(), (Job{4, 19}));
    std::set<std::int32_t> oddSlots;
    for (const Job& job : jobs) {
        if ((job.slot & 1) != 0) oddSlots.insert(job.slot);
    }
    EXPECT_EQ(oddSlots, std::set<std::int32_t>{3});
}

TEST(JobOrder, LimitIsMetExactlyAcrossTheWrapOfTheSlots) {
    // The pass at s = 5 hands out slots 510 and 511 and lines 0..19 of slot 0.
    JobCounters counters{handOutLimit(3), handOutLimit(5)};
    int taken = 0;
    while (takeJob(counters)) ++taken;
    EXPECT_EQ(taken, 682);
    EXPECT_EQ(counters.nextJob, 20);
}

struct CountCase {
    std::int32_t from;
    std::int32_t to;
    std::int32_t jobs;
};
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.from << " to " << c.to; }

class JobCount : public testing::TestWithParam<CountCase> {};

TEST_P(JobCount, IsWhatTakeJobHandsOutUntilTheLimit) {
    const CountCase c = GetParam();
    EXPECT_EQ(jobsBetween(c.from, c.to), c.jobs);
    JobCounters counters{c.from, c.to};
    std::int32_t taken = 0;
    while (takeJob(counters)) ++taken;
    EXPECT_EQ(taken, c.jobs);
}

// Front and back taking turns, or the back first for a while, take every job of the span
// once; once they meet the next hand-out goes on from the limit.
TEST_P(JobCount, FrontAndBackTogetherTakeEachJobOnce) {
    const CountCase c = GetParam();
    JobCounters inOrder{c.from, c.to};
    std::vector<std::int32_t> expected;
    while (const std::optional<Job> job = takeJob(inOrder)) expected.push_back(job->slot * 512 + job->line);
    for (const std::int32_t backFirst : {0, 1, 25, 400}) {
        JobCounters counters{c.from, c.to};
        std::vector<std::int32_t> front;
        std::vector<std::int32_t> back;
        for (std::int32_t n = 0;; ++n) {
            const bool fromBack = n < backFirst || (n & 1) != 0;
            const std::optional<Job> job = fromBack ? takeLastJob(counters) : takeJob(counters);
            if (!job) break;
            (fromBack ? back : front).push_back(job->slot * 512 + job->line);
        }
        // The back's jobs, last taken first, follow the front's: the span in order.
        front.insert(front.end(), back.rbegin(), back.rend());
        EXPECT_EQ(front, expected) << "back first " << backFirst;
        EXPECT_EQ(counters.nextJob, c.to);
        EXPECT_EQ(counters.backJob, -1);
        EXPECT_EQ(takeJob(counters), std::nullopt);
        EXPECT_EQ(takeLastJob(counters), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, JobCount,
    testing::Values(CountCase{2068, 2068, 0}, CountCase{handOutLimit(7), handOutLimit(9), 682},
                    CountCase{0, handOutLimit(7), 341 + 341 + 20},          // the first hand-out of a run
                    CountCase{handOutLimit(3), handOutLimit(5), 682},       // across the wrap of the slots
                    CountCase{handOutLimit(13), handOutLimit(9), 508 * 341},  // field numbers back by 4
                    CountCase{handOutLimit(9), handOutLimit(9 + 200), 200 * 341},
                    CountCase{5 * 512 + 21, 5 * 512 + 20, 512 * 341 - 1}));

TEST(JobCount, AFrameStartsTwoSlotsBeforeTheLimit) {
    EXPECT_EQ(frameStart(handOutLimit(9)), handOutLimit(7));
    EXPECT_EQ(frameStart(handOutLimit(5)), handOutLimit(3));  // slot 0 back to 510
    EXPECT_EQ(jobsBetween(frameStart(handOutLimit(9)), handOutLimit(9)), kFrameJobs);
}

struct ReadCase {
    Job job;
    std::set<std::int32_t> slotsRead;
};
void PrintTo(const ReadCase& c, std::ostream* out) { *out << "(" << c.job.slot << ", " << c.job.line << ")"; }

class JobReads : public testing::TestWithParam<ReadCase> {};

TEST_P(JobReads, TheFieldsOfItsDecodes) {
    const ReadCase c = GetParam();
    std::set<std::int32_t> read;
    for (std::int32_t slot = 0; slot < 512; ++slot) {
        if (jobReadsSlot(c.job, slot)) read.insert(slot);
    }
    EXPECT_EQ(read, c.slotsRead);
}

INSTANTIATE_TEST_SUITE_P(Slots, JobReads,
                         testing::Values(ReadCase{{3, 22}, {3, 4, 7, 8}}, ReadCase{{4, 100}, {}},
                                         ReadCase{{509, 300}, {509, 510, 1, 2}}, ReadCase{{511, 22}, {511, 0, 3, 4}}));

struct StartUpCase {
    std::int32_t packetCount;
    bool marked;
    std::int32_t nextJobAfter;
};
void PrintTo(const StartUpCase& c, std::ostream* out) { *out << "packetCount " << c.packetCount; }

class StartUpRule : public testing::TestWithParam<StartUpCase> {};

TEST_P(StartUpRule, DropsPendingJobsUntilPacket1125) {
    const StartUpCase c = GetParam();
    JobCounters counters{1044, 2068};
    const WorkerPass pass = workerPass(counters, c.packetCount);
    // The job taken is done in either case; only the untaken ones are dropped.
    EXPECT_EQ(pass.job, (Job{2, 20}));
    EXPECT_EQ(counters.nextJob, c.nextJobAfter);
    EXPECT_EQ(pass.startUpMark, c.marked);
}

INSTANTIATE_TEST_SUITE_P(Boundary, StartUpRule,
                         testing::Values(StartUpCase{0, true, 2068}, StartUpCase{1125, true, 2068},
                                         StartUpCase{1126, false, 1045}));

TEST(StartUpRule, MarksEvenWhenThereIsNoJob) {
    JobCounters counters{7, 7};
    const WorkerPass pass = workerPass(counters, 1125);
    EXPECT_EQ(pass.job, std::nullopt);
    EXPECT_TRUE(pass.startUpMark);
}

class JobQueueProtocol : public testing::Test {
protected:
    static constexpr std::int32_t kBusy = 100000;  // past the start-up period
    // The steps a worker makes until it finds no job; the jobs it took.
    int takeAll(int worker = 0) {
        int taken = 0;
        while (queue.workerStep(worker, kBusy, out.console()).job) ++taken;
        return taken;
    }

    test::CapturedConsole out;
    Mode6JobQueue queue;
};

TEST_F(JobQueueProtocol, AJobTakesThePictureSettingsAsTheyStandWhenItIsTaken) {
    const ImageAdjust changed{10, 200, 120};
    queue.handOut(4);
    const Mode6JobQueue::Step before = queue.workerStep(0, kBusy, out.console());
    queue.setAdjust(changed);
    const Mode6JobQueue::Step after = queue.workerStep(1, kBusy, out.console());
    ASSERT_TRUE(before.job && after.job);
    EXPECT_EQ(before.adjust, ImageAdjust{}) << "the settings the queue starts with";
    EXPECT_EQ(after.adjust, changed);
    EXPECT_EQ(queue.workerStep(0, kBusy, out.console()).adjust, changed);
}

TEST_F(JobQueueProtocol, StaleIdleSignalNeverEndsALaterDrain) {
    // A worker finds nothing: workersIdle is left signalled from this earlier frame.
    EXPECT_FALSE(queue.workerStep(0, kBusy, out.console()).job);
    queue.handOut(5);
    // The drain resets the signal before it tests for pending jobs, so its wait blocks...
    EXPECT_TRUE(queue.drainPending());
    EXPECT_FALSE(queue.workersIdle().tryWait());
    // ...until a worker has run out of this frame's jobs.
    EXPECT_TRUE(queue.workerStep(0, kBusy, out.console()).job);
    EXPECT_FALSE(queue.workersIdle().tryWait());
    EXPECT_EQ(takeAll(), 4);
    EXPECT_TRUE(queue.workersIdle().tryWait());
    EXPECT_FALSE(queue.drainPending());
    EXPECT_EQ(out.text(), "");
}

TEST_F(JobQueueProtocol, WakeWhileBusyMakesTheWorkerRunItsLoopOnceMore) {
    queue.handOut(3);
    ASSERT_TRUE(queue.workerWake(0).tryWait());  // the worker wakes...
    EXPECT_TRUE(queue.workerStep(0, kBusy, out.console()).job);  // ...and is busy with job 0
    queue.handOut(6);  // the next wake arrives meanwhile and stays set
    EXPECT_EQ(takeAll(), 5);
    // Its next wait returns at once: one more pass, which finds nothing, then a real wait.
    EXPECT_TRUE(queue.workerWake(0).tryWait());
    EXPECT_FALSE(queue.workerStep(0, kBusy, out.console()).job);
    EXPECT_FALSE(queue.workerWake(0).tryWait());
    // Worker 1 was woken too and keeps its signal until it waits.
    EXPECT_TRUE(queue.workerWake(1).tryWait());
}

TEST_F(JobQueueProtocol, AFieldStartWaitsForTheJobsThatReadItsSlot) {
    // A frame in step: slot 3's jobs read slots 3, 4, 7 and 8 (even slots' jobs read nothing).
    queue.handOut(handOutLimit(7));
    takeAll();
    queue.handOut(handOutLimit(9));
    EXPECT_TRUE(queue.anyJobReads(7));
    EXPECT_FALSE(queue.anyJobReads(9));  // the next field start, in step: no wait
    EXPECT_FALSE(queue.anyJobReads(2));
    // Worker 1 takes from the back: slot 4's lines 19..0, then it holds the last job of slot 3.
    for (std::int32_t line = 19; line >= 0; --line) {
        ASSERT_EQ(queue.workerStep(1, kBusy, out.console()).job, (Job{4, line}));
    }
    ASSERT_EQ(queue.workerStep(1, kBusy, out.console()).job, (Job{3, 340}));
    // Worker 0 takes the rest from the front: slot 2's lines 20..340 and slot 3's 0..339.
    EXPECT_EQ(takeAll(0), 321 + 340);
    EXPECT_TRUE(queue.anyJobReads(8));
    EXPECT_FALSE(queue.anyJobReads(5));
    // A field start on slot 8 (the field numbers went back) waits until worker 1 is done.
    std::atomic<bool> stored = false;
    std::thread mainThread([&] {
        queue.waitForReadersOf(8);
        stored = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stored);
    EXPECT_FALSE(queue.workerStep(1, kBusy, out.console()).job);  // worker 1 finished its job
    mainThread.join();
    EXPECT_TRUE(stored);
    EXPECT_FALSE(queue.anyJobReads(8));
}

TEST_F(JobQueueProtocol, PendingJobsNoLongerCountOnceTheWorkersStop) {
    queue.handOut(handOutLimit(9));
    queue.stop();
    EXPECT_FALSE(queue.anyJobReads(7));
}

TEST_F(JobQueueProtocol, StopEndsAWaitingWorkerWithoutTakingJobs) {
    queue.handOut(1044);
    std::thread worker([&] {
        for (;;) {
            const Mode6JobQueue::Step step = queue.workerStep(0, kBusy, out.console());
            if (step.stop) return;
            if (!step.job) queue.waitForWake(0);
        }
    });
    if (queue.drainPending()) queue.waitIdle();
    EXPECT_EQ(queue.counters().nextJob, 1044);
    queue.stop();
    worker.join();
    queue.handOut(2068);
    EXPECT_TRUE(queue.workerStep(0, kBusy, out.console()).stop);
    EXPECT_EQ(queue.counters().nextJob, 1044);
    EXPECT_EQ(out.text(), "");
}


// The workers' pass over jobs that decode nothing: the same jobs that do work, taken in the
// same order, the same "*" marks and the same idle signal as the steps that take every job.
struct FilterCase {
    int worker;
    std::int32_t packetCount;
    std::int32_t from;
    std::int32_t to;
};
void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << "worker " << c.worker << ", packetCount " << c.packetCount << ", jobs " << c.from << " to " << c.to;
}

class FilteredStep : public testing::TestWithParam<FilterCase> {
protected:
    struct Steps {
        std::vector<Job> jobs;
        std::string printed;
        int idleSignals = 0;
        std::int32_t nextJob = 0;
    };
    // One worker's steps through a hand-out until it finds no job.
    static Steps run(const FilterCase& c, Mode6JobQueue::JobFilter decodes) {
        test::CapturedConsole out;
        Mode6JobQueue queue;
        queue.handOut(c.from);
        while (queue.workerStep(c.worker, 100000, out.console()).job) {
        }
        queue.workersIdle().reset();
        queue.handOut(c.to);
        Steps steps;
        for (;;) {
            const Mode6JobQueue::Step step = queue.workerStep(c.worker, c.packetCount, out.console(), decodes);
            steps.idleSignals += queue.workersIdle().tryWait() ? 1 : 0;
            if (!step.job) break;
            steps.jobs.push_back(*step.job);
        }
        steps.printed = out.text();
        steps.nextJob = queue.counters().nextJob;
        return steps;
    }
};

TEST_P(FilteredStep, TakesTheJobsThatDecodeAsTheUnfilteredStepsDo) {
    const FilterCase c = GetParam();
    Steps every = run(c, nullptr);
    std::erase_if(every.jobs, [](Job job) { return !jobDecodes(job); });
    const Steps filtered = run(c, jobDecodes);
    EXPECT_EQ(filtered.jobs, every.jobs);
    EXPECT_EQ(filtered.printed, every.printed);
    EXPECT_EQ(filtered.idleSignals, 1);
    EXPECT_EQ(every.idleSignals, 1);
    EXPECT_EQ(filtered.nextJob, c.to);
    if (c.packetCount > kStartUpPackets) {
        EXPECT_EQ(filtered.jobs.size(), c.to == handOutLimit(9) ? 288u : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HandOuts, FilteredStep,
    testing::Values(FilterCase{0, 100000, handOutLimit(7), handOutLimit(9)},  // a frame: slot 3's 288 lines
                    FilterCase{1, 100000, handOutLimit(7), handOutLimit(9)},
                    FilterCase{0, 100000, handOutLimit(7), handOutLimit(8)},   // no job decodes
                    FilterCase{0, 1125, handOutLimit(7), handOutLimit(9)},     // start-up: "*" per pass
                    FilterCase{1, 1125, handOutLimit(7), handOutLimit(9)},
                    FilterCase{0, 1126, handOutLimit(7), handOutLimit(9)}));

// The start-up period with a job that decodes: it is taken, the rest are dropped, and the
// next pass prints its own "*".
TEST(FilteredStep, DuringStartUpAJobThatDecodesIsStillRun) {
    test::CapturedConsole out;
    Mode6JobQueue queue;
    queue.handOut(3 * 512 + 100);
    while (queue.workerStep(0, 100000, out.console()).job) {
    }
    queue.handOut(3 * 512 + 200);  // from line 100 of slot 3
    EXPECT_EQ(queue.workerStep(0, 1000, out.console(), jobDecodes).job, (Job{3, 100}));
    EXPECT_EQ(queue.workerStep(0, 1000, out.console(), jobDecodes).job, std::nullopt);
    EXPECT_EQ(out.text(), "**");
    EXPECT_EQ(queue.counters().nextJob, 3 * 512 + 200);
}

// A console whose every write asks another thread for the job counters, which takes jobLock:
// the answer comes at once unless the writing step still holds the lock.
class LockProbingConsole {
public:
    explicit LockProbingConsole(Mode6JobQueue& queue)
        : queue_(queue), file_(fopencookie(this, "w", cookie_io_functions_t{nullptr, &written, nullptr, nullptr})),
          console_(file_) {}
    ~LockProbingConsole() { std::fclose(file_); }
    LockProbingConsole(const LockProbingConsole&) = delete;
    LockProbingConsole& operator=(const LockProbingConsole&) = delete;

    Console& console() { return console_; }
    const std::string& text() const { return text_; }
    int writesUnderLock() const { return writesUnderLock_; }

private:
    static ssize_t written(void* cookie, const char* data, std::size_t size) {
        LockProbingConsole& self = *static_cast<LockProbingConsole*>(cookie);
        self.text_.append(data, size);
        std::future<JobCounters> answer = std::async(std::launch::async, [&self] { return self.queue_.counters(); });
        if (answer.wait_for(std::chrono::seconds(2)) != std::future_status::ready) ++self.writesUnderLock_;
        // A lock still held answers once the step gives it up; the future waits for that.
        self.answers_.push_back(std::move(answer));
        return static_cast<ssize_t>(size);
    }

    Mode6JobQueue& queue_;
    std::string text_;
    int writesUnderLock_ = 0;
    std::vector<std::future<JobCounters>> answers_;
    std::FILE* file_;
    Console console_;
};

// The start-up "*" of every pass: a step that takes a job, one that finds none, and one that
// passes over a job that decodes nothing (two passes, two marks), each written with jobLock free.
TEST(StartUpMarks, AreWrittenWithJobLockFree) {
    Mode6JobQueue queue;
    LockProbingConsole out(queue);
    queue.handOut(4 * 512);
    EXPECT_EQ(queue.workerStep(0, 1000, out.console()).job, (Job{0, 0}));
    EXPECT_EQ(queue.workerStep(0, 1000, out.console()).job, std::nullopt);
    EXPECT_EQ(out.text(), "**");
    queue.handOut(4 * 512 + 10);  // slot 4's lines 0 to 9: an even slot decodes nothing
    EXPECT_EQ(queue.workerStep(0, 1000, out.console(), jobDecodes).job, std::nullopt);
    EXPECT_EQ(out.text(), "****");
    EXPECT_EQ(out.writesUnderLock(), 0);
    EXPECT_TRUE(queue.workersIdle().tryWait());
}

// A console whose first write holds the writing thread until the test lets it go: a worker
// held up, with jobLock given up, between the pass that found no job and its idle signal
// (on a loaded host it is descheduled there, or sleeps on jobLock taken again).
class HoldingConsole {
public:
    HoldingConsole()
        : file_(fopencookie(this, "w", cookie_io_functions_t{nullptr, &written, nullptr, nullptr})), console_(file_) {}
    ~HoldingConsole() { std::fclose(file_); }
    HoldingConsole(const HoldingConsole&) = delete;
    HoldingConsole& operator=(const HoldingConsole&) = delete;

    Console& console() { return console_; }
    void waitUntilWriting() { writing_.get_future().wait(); }
    void release() { release_.set_value(); }
    const std::string& text() const { return text_; }

private:
    static ssize_t written(void* cookie, const char* data, std::size_t size) {
        HoldingConsole& self = *static_cast<HoldingConsole*>(cookie);
        self.text_.append(data, size);
        if (!self.held_) {
            self.held_ = true;
            self.writing_.set_value();
            self.released_.wait();
        }
        return static_cast<ssize_t>(size);
    }

    std::promise<void> writing_;
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    bool held_ = false;
    std::string text_;
    std::FILE* file_;
    Console console_;
};

class HeldUpWorker : public testing::Test {
protected:
    static constexpr std::int32_t kBusy = 100000;

    // The frame of the view pass at slot 7 is done; worker 1's next pass, the last of the
    // start-up period, finds no job and is held up in its "*", before its idle signal.
    HeldUpWorker() {
        queue.handOut(handOutLimit(7), true);
        while (queue.workerStep(0, kBusy, done.console()).job) {
        }
        worker1 = std::thread([this] { found = queue.workerStep(1, kStartUpPackets, out.console()); });
        out.waitUntilWriting();
        // Meanwhile the start-up is over and the view pass at slot 9 hands out its frame; the
        // drain of the pass at slot 11 finds it pending and waits for workersIdle.
        queue.handOut(handOutLimit(9), true);
        EXPECT_TRUE(queue.drainPending());
    }
    ~HeldUpWorker() override {
        if (worker1.joinable()) {
            out.release();
            worker1.join();
        }
    }
    // Worker 1 goes on to the end of its step.
    void resumeWorker1() {
        out.release();
        worker1.join();
        EXPECT_EQ(found.job, std::nullopt);
        EXPECT_EQ(out.text(), "*");
    }

    test::CapturedConsole done;
    HoldingConsole out;
    Mode6JobQueue queue;
    std::thread worker1;
    Mode6JobQueue::Step found;
};

// The idle signal of a pass that found no job before the hand-out would end the drain with
// the whole frame pending: the view pass would compose without it and its bounded hand-out
// would pass the frame over, never decoded.
TEST_F(HeldUpWorker, DoesNotEndTheDrainOfAFrameHandedOutMeanwhile) {
    resumeWorker1();
    EXPECT_FALSE(queue.workersIdle().tryWait());
    EXPECT_EQ(queue.counters().nextJob, handOutLimit(7));
    // Its wake is set: its next steps take the frame from the back, and the one that finds
    // nothing more ends the drain.
    EXPECT_TRUE(queue.workerWake(1).tryWait());
    int taken = 0;
    while (queue.workerStep(1, kBusy, out.console()).job) ++taken;
    EXPECT_EQ(taken, kFrameJobs);
    EXPECT_TRUE(queue.workersIdle().tryWait());
    EXPECT_FALSE(queue.drainPending());
}

// The held-up worker signalled before the hand-out, and the drain reset that: once the other
// worker has taken every job of the frame, its next pass, which finds no job, ends the drain.
TEST_F(HeldUpWorker, EndsTheDrainAtThePassThatFindsNoJobOnceEveryJobIsTaken) {
    int taken = 0;
    while (queue.counters().nextJob != handOutLimit(9)) {
        ASSERT_TRUE(queue.workerStep(0, kBusy, done.console()).job);
        ++taken;
    }
    EXPECT_EQ(taken, kFrameJobs);
    resumeWorker1();
    EXPECT_FALSE(queue.workersIdle().tryWait()) << "every job taken, but none found wanting yet";
    EXPECT_EQ(queue.workerStep(0, kBusy, done.console()).job, std::nullopt);
    EXPECT_TRUE(queue.workersIdle().tryWait());
}

}  // namespace
}  // namespace quorvix
