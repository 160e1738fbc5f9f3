#pragma once
// The adaptive picture's two threads: the main thread hands a stage, a range of items (lines of
// a field, rows of a frame) cut in chunks, to a worker, takes chunks of it itself, and waits
// until every chunk is done. An item's work does not depend on which thread runs it or when,
// so the picture is the same with the worker and without (deterministic: each stage runs on
// the calling thread, in item order). The calling thread works rather than waits: with two
// workers and the main thread asleep, a paced run took 2 to 4 % of a core more for the
// wakes, and an unpaced one was slower.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "base/AutoResetEvent.h"
#include "base/CacheLine.h"

namespace quorvix {

class AdaptiveWorkers {
public:

    // With `threaded` false (or when the thread cannot be started) there is no worker.
    explicit AdaptiveWorkers(bool threaded);
    ~AdaptiveWorkers();  // stops and joins the worker
    AdaptiveWorkers(const AdaptiveWorkers&) = delete;
    AdaptiveWorkers& operator=(const AdaptiveWorkers&) = delete;

    bool threaded() const { return threads_[0].joinable(); }
    // Runs `stage(first, last)` over [0, count) and returns when all of it is done. The stage
    // is called through a pointer, never copied: a hand-out allocates nothing.
    template <class Stage>
    void run(std::int32_t count, const Stage& stage) {
        runStage(count, [](const void* s, std::int32_t first, std::int32_t last) { (*static_cast<const Stage*>(s))(first, last); },
                 &stage);
    }

private:
    using Call = void (*)(const void* stage, std::int32_t first, std::int32_t last);
    // Two chunks a thread: each takes its own first, in order (the same rows on the same core
    // stage after stage and frame after frame, so that their cells stay in its caches; with 16
    // chunks taken as they came, a paced run cost some 4 % of a core more), then what is left
    // of the other's.
    static constexpr std::int32_t kChunks = 4;
    void runStage(std::int32_t count, Call call, const void* stage);
    void work(std::size_t index);
    // The chunks of thread `index`: the workers', then the calling thread's (threads_.size()).
    void takeChunks(std::size_t index);

    std::array<std::thread, 1> threads_;
    // The waits sleep at once: a stage lasts far longer than a spin, and the worker waits for
    // the next field most of the time, so that spins after each of a frame's six stages cost a
    // paced run some 4 % of a core and gain nothing.
    static constexpr std::chrono::nanoseconds kNoSpin{0};
    std::array<AutoResetEvent, 1> wake_{AutoResetEvent{kNoSpin}};
    AutoResetEvent done_{kNoSpin};
    // The stage handed out: set before the wake, read by the worker after it.
    Call call_ = nullptr;
    const void* stage_ = nullptr;
    std::int32_t count_ = 0;
    alignas(kCacheLine) std::array<std::atomic<bool>, kChunks> taken_{};
    std::atomic<std::int32_t> workersLeft_{0};  // still in the stage
    std::atomic<bool> stopping_{false};
};

}  // namespace quorvix
