// The auto-reset event on each of its paths: a wait that sleeps at once (no spin), one that
// spins as the program's do, and one that only ever spins (a spin far longer than the test).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/AutoResetEvent.h"
#include "tests/base/SpinPaths.h"

namespace quorvix {
namespace {

using namespace std::chrono_literals;
using test::mustReturn;
using test::SpinCase;

class EventPath : public testing::TestWithParam<SpinCase> {};

TEST_P(EventPath, ASetBeforeTheWaitIsConsumedByIt) {
    AutoResetEvent event(GetParam().spin);
    EXPECT_FALSE(event.tryWait());
    event.set();
    event.set();  // signals do not add up
    EXPECT_FALSE(event.wait());  // there at once: no sleep
    EXPECT_FALSE(event.tryWait());
    event.set();
    EXPECT_TRUE(event.tryWait());
    EXPECT_FALSE(event.tryWait());
    event.set();
    event.reset();
    EXPECT_FALSE(event.tryWait());
}

// The set comes while the waiter spins (or, without a spin, sleeps): the wait ends.
TEST_P(EventPath, ASetFromAnotherThreadEndsAWaitInProgress) {
    AutoResetEvent event(GetParam().spin);
    std::atomic<bool> waiting = false;
    mustReturn([&] {
        std::thread setter([&] {
            while (!waiting) std::this_thread::yield();
            std::this_thread::sleep_for(1ms);
            event.set();
        });
        waiting = true;
        const bool slept = event.wait();
        setter.join();
        // A wait whose spin outlasts the test never sleeps.
        if (GetParam().spin > 1h) {
            EXPECT_FALSE(slept);
        }
    });
    EXPECT_FALSE(event.tryWait());
}

// Two threads answer each other through two events many times: a wake-up lost between a
// wait's test and its sleep, or a signal consumed twice, stops the exchange.
TEST_P(EventPath, PingPongLosesNoWakeUp) {
    AutoResetEvent ping(GetParam().spin);
    AutoResetEvent pong(GetParam().spin);
    constexpr int kRounds = 20000;
    std::atomic<int> answered = 0;
    mustReturn([&] {
        std::thread partner([&] {
            for (int round = 0; round < kRounds; ++round) {
                ping.wait();
                answered.fetch_add(1);
                pong.set();
            }
        });
        for (int round = 0; round < kRounds; ++round) {
            ping.set();
            pong.wait();
        }
        partner.join();
    });
    EXPECT_EQ(answered.load(), kRounds);
    EXPECT_FALSE(ping.tryWait());
    EXPECT_FALSE(pong.tryWait());
}

// One set releases one wait of two, the next set the other.
TEST_P(EventPath, EachSetReleasesOneWaiter) {
    AutoResetEvent event(GetParam().spin);
    std::atomic<int> released = 0;
    mustReturn([&] {
        const auto waiter = [&] {
            event.wait();
            released.fetch_add(1);
        };
        std::thread first(waiter);
        std::thread second(waiter);
        std::this_thread::sleep_for(20ms);
        event.set();
        while (released == 0) std::this_thread::yield();
        std::this_thread::sleep_for(50ms);  // time for a second wait that should not end
        EXPECT_EQ(released.load(), 1);
        event.set();
        first.join();
        second.join();
    });
    EXPECT_EQ(released.load(), 2);
    EXPECT_FALSE(event.tryWait());
}

INSTANTIATE_TEST_SUITE_P(Paths, EventPath,
                         testing::Values(SpinCase{"Sleeps", 0ns}, SpinCase{"SpinsBriefly", AutoResetEvent::kSpin},
                                         SpinCase{"OnlySpins", 3600s}),
                         test::spinCaseName);

}  // namespace
}  // namespace quorvix
