#pragma once
// Waiting on one 32-bit atomic word, as the job queue's lock and events do: a bounded spin
// first, then the futex of Linux.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace quorvix {

// The line size of the processors this runs on (x86-64, aarch64): data that different cores
// write apart from each other is kept on different lines of this size.
inline constexpr std::size_t kCacheLine = 64;

// Sleeps while `word` holds `expected`. Returns at once if it does not, and may return early
// (a signal, a stale wake): the caller tests again.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected);
// Wakes one thread sleeping on `word`, if any.
void futexWakeOne(std::atomic<std::uint32_t>& word);

// Tells the processor that this is a spin, so that it spends less power and the memory
// system sees the loop as one.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Asks `ready()` until it is true or `spin` has passed (not at all for a spin of zero);
// whether it became true.
template <class Ready>
bool spinUntil(std::chrono::nanoseconds spin, Ready&& ready) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + spin;
    while (Clock::now() < until) {
        // The clock between short runs of tests: a test costs a few nanoseconds, the clock more.
        for (int n = 0; n < 32; ++n) {
            spinPause();
            if (ready()) return true;
        }
    }
    return false;
}

}  // namespace quorvix
