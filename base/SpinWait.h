#pragma once
// A bounded spin on a condition, for the lock and the event that spin before they sleep.
#include <chrono>

namespace quorvix {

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
