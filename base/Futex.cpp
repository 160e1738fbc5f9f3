#include "base/Futex.h"

#include <cerrno>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvix {
namespace {

static_assert(std::atomic<std::uint32_t>::is_always_lock_free && sizeof(std::atomic<std::uint32_t>) == 4,
              "the futex word is the atomic itself");

std::uint32_t* futexWord(std::atomic<std::uint32_t>& word) { return reinterpret_cast<std::uint32_t*>(&word); }

}  // namespace

bool futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    // 0 after a wake, EINTR after a signal (both slept), EAGAIN when the word held another value.
    const long result = syscall(SYS_futex, futexWord(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
    return result == 0 || errno != EAGAIN;
}

bool futexWakeOne(std::atomic<std::uint32_t>& word) {
    return syscall(SYS_futex, futexWord(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0) > 0;
}

}  // namespace quorvix
