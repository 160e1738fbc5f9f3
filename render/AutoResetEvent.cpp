#include "render/AutoResetEvent.h"

namespace quorvix {

void AutoResetEvent::set() {
    {
        std::lock_guard guard(lock_);
        signalled_ = true;
    }
    // One waiter is enough: the signal is consumed by the first wait that sees it.
    changed_.notify_one();
}

void AutoResetEvent::reset() {
    std::lock_guard guard(lock_);
    signalled_ = false;
}

void AutoResetEvent::wait() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return signalled_; });
    signalled_ = false;
}

bool AutoResetEvent::tryWait() {
    std::lock_guard guard(lock_);
    const bool was = signalled_;
    signalled_ = false;
    return was;
}

}  // namespace quorvix
