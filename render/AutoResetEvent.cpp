#include "render/AutoResetEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvix {
namespace {

static_assert(std::atomic<std::uint32_t>::is_always_lock_free && sizeof(std::atomic<std::uint32_t>) == 4,
              "the futex word is the atomic itself");

std::uint32_t* futexWord(std::atomic<std::uint32_t>& word) { return reinterpret_cast<std::uint32_t*>(&word); }

// Sleeps while the word holds `expected`; returns at once if it does not, and may return
// early (a signal, a stale wake): the caller tests again.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    syscall(SYS_futex, futexWord(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWakeOne(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, futexWord(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Tells the processor that this is a spin, so that it spends less power and lets the
// other hardware thread of the core run.
void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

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
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + spin_;
    while (Clock::now() < until) {
        // The clock between short runs of reads: the read is a few nanoseconds, the clock more.
        for (int n = 0; n < 32; ++n) {
            spinPause();
            if (signalled_.load(std::memory_order_relaxed) != 0 && tryWait()) return;
        }
    }
    sleepers_.fetch_add(1);
    while (!tryWait()) futexWait(signalled_, 0);
    sleepers_.fetch_sub(1);
}

}  // namespace quorvix
