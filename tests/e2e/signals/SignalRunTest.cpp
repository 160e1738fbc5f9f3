#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uintmax_t kHeader = 64;
constexpr std::uintmax_t kBuffer = 65536;

// A paced run on the virtual grabber, recording and with a snapshot, that only a signal ends.
struct SignalledRun {
    std::string recording;
    std::string snapshot;
    ProgramResult result;
};

SignalledRun runUntilSignalled(const std::string& dir, const std::vector<int>& signals) {
    SignalledRun run{dir + "/run.qvx", dir + "/run.png", {}};
    RunningProgram program(quorvixExe(), {"0", "--sim", "--headless", "--record=" + run.recording,
                                          "--snapshot=" + run.snapshot});
    if (!program.waitForOutput("Ok, Device found.", 60)) {
        ADD_FAILURE() << "the run did not start";
        return run;
    }
    std::this_thread::sleep_for(1200ms);  // about 19 buffers of stream
    for (const int number : signals) {
        program.signal(number);
        // Each is taken before the next is sent: the first to arrive is the first signal,
        // and a second one comes while the run is still ending (its snapshot takes longer).
        std::this_thread::sleep_for(10ms);
    }
    run.result = program.finish(60);
    return run;
}

// The recording holds the header and whole buffers only, at least one of them.
void expectWholeBuffers(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    ASSERT_FALSE(error) << path << ": " << error.message();
    EXPECT_GT(size, kHeader);
    EXPECT_EQ((size - kHeader) % kBuffer, 0u) << size << " bytes";
}

class EndSignal : public ::testing::TestWithParam<int> {};

// Ended as Esc ends it: the recording closed on a whole buffer, the snapshot written, then
// status 128+N. The recording replays to the very picture the snapshot holds.
TEST_P(EndSignal, KeepsTheRecordingAndTheSnapshotThenEndsWith128PlusN) {
    const std::string dir = scratchDir();
    const SignalledRun run = runUntilSignalled(dir, {GetParam()});
    EXPECT_EQ(run.result.exitStatus, 128 + GetParam()) << run.result.err;
    EXPECT_EQ(run.result.out.find("Error: "), std::string::npos) << run.result.out;
    expectWholeBuffers(run.recording);
    const Picture snapshot = loadPicture(run.snapshot);
    ASSERT_GT(snapshot.width, 0) << "no snapshot";

    const std::string replayed = dir + "/replayed.png";
    const ProgramResult replay =
        runQuorvix({"--replay=" + run.recording, "--unpaced", "--headless", "--snapshot=" + replayed}, 60);
    EXPECT_EQ(replay.exitStatus, 0) << replay.err;
    EXPECT_EQ(replay.err, "quorvix: replaying in mode 0, as recorded\n");
    EXPECT_TRUE(replay.out.ends_with("End of stream.\n")) << replay.out;
    EXPECT_EQ(countDifferences(loadPicture(replayed), snapshot), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A second signal still lets the run close its files (within EndSignals::kClosingSeconds): the
// recording whole, the snapshot written, the first signal's status.
TEST(SecondSignal, StillLetsTheRunCloseItsFiles) {
    const SignalledRun run = runUntilSignalled(scratchDir(), {SIGINT, SIGTERM});
    EXPECT_EQ(run.result.exitStatus, 128 + SIGINT) << run.result.err;
    EXPECT_NE(run.result.err.find("quorvix: closing the files; the program ends within 3 s\n"), std::string::npos)
        << run.result.err;
    expectWholeBuffers(run.recording);
    EXPECT_GT(loadPicture(run.snapshot).width, 0) << "no snapshot";
}

}  // namespace
}  // namespace quorvix::test
