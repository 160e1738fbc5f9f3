#pragma once
// Sleeping on one 32-bit atomic word and waking its sleepers: the futex of Linux, which the
// lock and the event sleep on once their spin is over.
#include <atomic>
#include <cstdint>

namespace quorvix {

// Sleeps while `word` holds `expected`. Whether it slept: false when `word` held another
// value and it returned at once. A sleep may end early (a signal, a stale wake): the caller
// tests the word again.
bool futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected);
// Wakes one thread sleeping on `word`; whether there was one.
bool futexWakeOne(std::atomic<std::uint32_t>& word);

}  // namespace quorvix
