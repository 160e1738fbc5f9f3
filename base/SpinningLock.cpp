#include "base/SpinningLock.h"

#include "base/Futex.h"
#include "base/SpinWait.h"

namespace quorvix {

bool SpinningLock::try_lock() {
    std::uint32_t expected = 0;
    return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void SpinningLock::lock() {
    if (try_lock()) return;
    if (spinUntil(spin_, [this] { return state_.load(std::memory_order_relaxed) == 0 && try_lock(); })) return;
    // Marked 2 whenever a thread may sleep, so the holder's unlock wakes it; a thread that
    // takes the lock this way keeps the mark, at worst one needless wake.
    while (state_.exchange(2, std::memory_order_acquire) != 0) futexWait(state_, 2);
}

void SpinningLock::unlock() {
    if (state_.exchange(0, std::memory_order_release) == 2) futexWakeOne(state_);
}

}  // namespace quorvix
