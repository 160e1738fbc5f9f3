#include "render/AdaptiveWorkers.h"

#include <algorithm>
#include <system_error>

namespace quorvix {

AdaptiveWorkers::AdaptiveWorkers(bool threaded) {
    if (!threaded) return;
    try {
        for (std::size_t index = 0; index < threads_.size(); ++index) threads_[index] = std::thread([this, index] { work(index); });
    } catch (const std::system_error&) {
        // Without the worker, the stages run on the calling thread alone.
        stopping_.store(true);
        for (std::size_t index = 0; index < threads_.size(); ++index) {
            wake_[index].set();
            if (threads_[index].joinable()) threads_[index].join();
        }
        stopping_.store(false);
    }
}

AdaptiveWorkers::~AdaptiveWorkers() {
    stopping_.store(true);
    for (std::size_t index = 0; index < threads_.size(); ++index) {
        wake_[index].set();
        if (threads_[index].joinable()) threads_[index].join();
    }
}

void AdaptiveWorkers::runStage(std::int32_t count, Call call, const void* stage) {
    if (count <= 0) return;
    if (!threaded()) {
        call(stage, 0, count);
        return;
    }
    call_ = call;
    stage_ = stage;
    count_ = count;
    for (std::atomic<bool>& taken : taken_) taken.store(false, std::memory_order_relaxed);
    workersLeft_.store(static_cast<std::int32_t>(threads_.size()), std::memory_order_relaxed);
    // The events order the stage's hand-over: what is written before set() is seen after wait().
    for (AutoResetEvent& wake : wake_) wake.set();
    takeChunks(threads_.size());  // the calling thread's share, and what the worker has not begun
    done_.wait();
}

void AdaptiveWorkers::work(std::size_t index) {
    for (;;) {
        wake_[index].wait();
        if (stopping_.load()) return;
        takeChunks(index);
        // The main thread goes on once the worker is out of the stage: it then touches none of
        // the stage's counters until the next wake. acq_rel orders every chunk's writes before the set.
        if (workersLeft_.fetch_sub(1, std::memory_order_acq_rel) == 1) done_.set();
    }
}

void AdaptiveWorkers::takeChunks(std::size_t index) {
    const auto own = static_cast<std::int32_t>(index) * kChunks / static_cast<std::int32_t>(threads_.size() + 1);
    for (std::int32_t k = 0; k < kChunks; ++k) {
        const std::int32_t chunk = (own + k) % kChunks;
        if (taken_[static_cast<std::size_t>(chunk)].exchange(true, std::memory_order_relaxed)) continue;
        const std::int32_t first = static_cast<std::int32_t>(static_cast<std::int64_t>(count_) * chunk / kChunks);
        const std::int32_t last = static_cast<std::int32_t>(static_cast<std::int64_t>(count_) * (chunk + 1) / kChunks);
        if (first < last) call_(stage_, first, last);
    }
}

}  // namespace quorvix
