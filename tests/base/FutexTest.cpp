// The futex helpers' results: a wait on a word that no longer holds the value it expects
// returns at once, a wake finds only a thread that sleeps, and that thread's wait reports
// its sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "base/Futex.h"
#include "tests/base/SpinPaths.h"

namespace quorvix {
namespace {

TEST(Futex, AWaitOnAChangedWordReturnsAtOnce) {
    std::atomic<std::uint32_t> word = 1;
    EXPECT_FALSE(futexWait(word, 0));
    EXPECT_FALSE(futexWakeOne(word));  // nobody sleeps on it
}

TEST(Futex, AWakeEndsTheSleepOfTheThreadOnTheWord) {
    std::atomic<std::uint32_t> word = 0;
    std::atomic<bool> slept = false;
    test::mustReturn([&] {
        std::thread sleeper([&] { slept = futexWait(word, 0); });
        // A wake finds the sleeper only once it is asleep: it is tried until it does.
        while (!futexWakeOne(word)) std::this_thread::yield();
        sleeper.join();
    });
    EXPECT_TRUE(slept);
}

}  // namespace
}  // namespace quorvix
