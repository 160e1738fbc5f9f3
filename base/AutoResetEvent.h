#pragma once
// An event that stays signalled until one wait consumes it: set() signals, wait() blocks
// until signalled and then clears the signal, reset() clears it without waiting.
//
// One atomic word and the futex of Linux. A wait first spins on the word for a bounded time
// (the other thread is often about to set it, and waking a sleeping thread costs both sides
// microseconds), then sleeps; set() makes the wake call only when a wait is asleep, so a set
// that a spinning or busy thread will see costs no system call.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "base/CacheLine.h"

namespace quorvix {

class alignas(kCacheLine) AutoResetEvent {
public:
    // How long a wait spins before it sleeps: short enough that a thread waiting a whole
    // frame of a paced run (40 ms) burns a fraction of a percent of a core.
    static constexpr std::chrono::microseconds kSpin{50};

    explicit AutoResetEvent(std::chrono::nanoseconds spin = kSpin) : spin_(spin) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void set();
    void reset();
    // Blocks until signalled, then clears the signal. Whether it slept: false when the signal
    // was there at once or came during the spin.
    bool wait();
    // Consumes the signal if it is there; never blocks.
    bool tryWait();

private:
    std::chrono::nanoseconds spin_;
    std::atomic<std::uint32_t> signalled_{0};  // 1 while signalled; the word the sleepers wait on
    std::atomic<std::uint32_t> sleepers_{0};   // waits past their spin
};

}  // namespace quorvix
