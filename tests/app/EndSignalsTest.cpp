// The end signals in a child process of their own: the first ends nothing by itself (the run
// asks received()), a second lets the closing go on for the bounded time and then ends the
// program at once, but never while a buffer is being written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "app/EndSignals.h"

namespace quorvix::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct ChildEnd {
    int status = -1;  // the exit status, -1 when it did not exit
    double seconds = 0;
};

// Runs `body` in a child that takes the end signals; 99 when it returns.
template <typename Body>
ChildEnd inChild(Body body) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const EndSignals signals;
        body(signals);
        _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            std::chrono::duration<double>(Clock::now() - start).count()};
}

TEST(EndSignals, FirstSignalIsOnlyNoted) {
    const ChildEnd end = inChild([](const EndSignals& signals) {
        raise(SIGHUP);
        std::this_thread::sleep_for(200ms);
        _exit(signals.received() == SIGHUP ? 0 : 1);
    });
    EXPECT_EQ(end.status, 0);
}

struct ClosingCase {
    const char* name;
    std::chrono::milliseconds closing;  // how long the child goes on closing after the second signal
    std::chrono::milliseconds writing;  // a buffer still being written when the bound runs out
    int status;
    double leastSeconds;
    double mostSeconds;
};
void PrintTo(const ClosingCase& c, std::ostream* out) { *out << c.name; }

class SecondSignal : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(SecondSignal, LetsTheClosingGoOnForItsBoundOnly) {
    const ClosingCase c = GetParam();
    const ChildEnd end = inChild([&c](const EndSignals&) {
        raise(SIGINT);
        raise(SIGTERM);
        const auto bound = Clock::now() + std::chrono::seconds(EndSignals::kClosingSeconds);
        if (c.writing.count() > 0) {
            std::this_thread::sleep_until(bound - 100ms);
            const WholeWrite whole;
            std::this_thread::sleep_for(c.writing);
        }
        std::this_thread::sleep_for(c.closing);
        _exit(0);  // the closing finished
    });
    EXPECT_EQ(end.status, c.status);
    EXPECT_GE(end.seconds, c.leastSeconds);
    EXPECT_LT(end.seconds, c.mostSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondSignal,
    ::testing::Values(ClosingCase{"ClosingInTime", 500ms, 0ms, 0, 0.4, 2.0},
                      ClosingCase{"ClosingTooLong", 10s, 0ms, 128 + SIGTERM, 2.9, 4.0},
                      // Ended once the buffer being written is whole, 100 ms + 1.5 s after the bound began.
                      ClosingCase{"BufferBeingWrittenAtTheBound", 10s, 1500ms, 128 + SIGTERM, 4.3, 5.5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix::test
