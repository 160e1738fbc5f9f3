// The lock that spins before it sleeps, on both paths: no two holders at once, and a thread
// that went to sleep on it is woken by the unlock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/SpinningLock.h"
#include "tests/base/SpinPaths.h"

namespace quorvix {
namespace {

using namespace std::chrono_literals;
using test::SpinCase;

class LockPath : public testing::TestWithParam<SpinCase> {};

// Four threads add to a plain counter under the lock: a second holder, or a lost wake-up of
// a sleeper (the run would not end: it aborts after a generous time), shows.
TEST_P(LockPath, OneHolderAtATimeAndEverySleeperWakes) {
    SpinningLock lock(GetParam().spin);
    constexpr int kThreads = 4;
    constexpr int kRounds = 50000;
    std::int64_t counter = 0;
    std::int32_t holders = 0;
    std::int32_t mostHolders = 0;
    test::mustReturn(
        [&] {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&] {
                    for (int round = 0; round < kRounds; ++round) {
                        std::lock_guard guard(lock);
                        mostHolders = std::max(mostHolders, ++holders);
                        ++counter;
                        --holders;
                    }
                });
            }
            for (std::thread& thread : threads) thread.join();
        },
        60s);
    EXPECT_EQ(counter, std::int64_t{kThreads} * kRounds);
    EXPECT_EQ(mostHolders, 1);
}

// The lock is held far longer than the spin, so the second thread sleeps on it; the unlock
// must wake it, and try_lock fails while it is held.
TEST_P(LockPath, TheUnlockWakesAThreadThatSleepsOnIt) {
    SpinningLock lock(GetParam().spin);
    lock.lock();
    std::atomic<bool> taken = false;
    std::thread second([&] {
        std::lock_guard guard(lock);
        taken = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(taken);
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!taken && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(taken);
    second.join();
    EXPECT_TRUE(lock.try_lock());
    std::thread third([&] { EXPECT_FALSE(lock.try_lock()); });
    third.join();
    lock.unlock();
}

INSTANTIATE_TEST_SUITE_P(Paths, LockPath,
                         testing::Values(SpinCase{"Sleeps", 0ns}, SpinCase{"SpinsBriefly", SpinningLock::kSpin}),
                         test::spinCaseName);

}  // namespace
}  // namespace quorvix
