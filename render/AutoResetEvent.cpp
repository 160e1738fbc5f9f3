#include "render/AutoResetEvent.h"

#include "render/Futex.h"

namespace quorvix {

// The signal's store then the test for sleepers here, and a sleeper's count then its test
// of the signal in wait(), are sequentially consistent: either the sleeper sees the signal
// or set() sees the sleeper and wakes one. A set on a signalled event changes nothing.
void AutoResetEvent::set() {
    if (signalled_.exchange(1) == 0 && sleepers_.load() != 0) futexWakeOne(signalled_);
}

void AutoResetEvent::reset() { signalled_.store(0); }

bool AutoResetEvent::tryWait() {
    std::uint32_t expected = 1;
    return signalled_.compare_exchange_strong(expected, 0);
}

void AutoResetEvent::wait() {
    if (tryWait()) return;
    if (spinUntil(spin_, [this] { return signalled_.load(std::memory_order_relaxed) != 0 && tryWait(); })) return;
    sleepers_.fetch_add(1);
    while (!tryWait()) futexWait(signalled_, 0);
    sleepers_.fetch_sub(1);
}

}  // namespace quorvix
