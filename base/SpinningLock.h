#pragma once
// A mutual-exclusion lock that spins for a bounded time before it sleeps, for locks held a
// fraction of a microsecond (mode 6's jobLock): a thread that finds one held and sleeps pays a
// wake-up of tens of microseconds in a virtual machine, and the holder a system call to wake it.
// Meets BasicLockable and Lockable (std::unique_lock, std::condition_variable_any).
#include <atomic>
#include <chrono>
#include <cstdint>

namespace quorvix {

class SpinningLock {
public:
    static constexpr std::chrono::microseconds kSpin{20};

    explicit SpinningLock(std::chrono::nanoseconds spin = kSpin) : spin_(spin) {}
    SpinningLock(const SpinningLock&) = delete;
    SpinningLock& operator=(const SpinningLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    std::chrono::nanoseconds spin_;
    // 0 free, 1 held, 2 held and a thread may sleep on it (the unlock then wakes one).
    std::atomic<std::uint32_t> state_{0};
};

}  // namespace quorvix
