#include "base/AutoResetEvent.h"

#include "base/Futex.h"
#include "base/SpinWait.h"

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

bool AutoResetEvent::wait() {
    if (tryWait()) return false;
    if (spinUntil(spin_, [this] { return signalled_.load(std::memory_order_relaxed) != 0 && tryWait(); })) return false;
    sleepers_.fetch_add(1);
    bool slept = false;
    while (!tryWait()) {
        if (futexWait(signalled_, 0)) slept = true;
    }
    sleepers_.fetch_sub(1);
    return slept;
}

}  // namespace quorvix
