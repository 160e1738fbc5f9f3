// Runs of the whole program in mode 6: recorded streams with --deterministic against their
// expected pictures, the same recording twice, and threaded runs on recordings and on the
// virtual grabber, one of them across an unplug and replug.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

// Sanitizer builds run many times slower; the runs are only a few seconds of stream.
constexpr double kTimeout = 500.0;

struct Mode6Run {
    ProgramResult result;
    Picture picture;
};

// quorvix 6 with `options`, headless, leaving its snapshot in `snapshot`.
Mode6Run runMode6(std::vector<std::string> options, const std::string& snapshot) {
    std::vector<std::string> args{"6", "--headless", "--snapshot=" + snapshot};
    args.insert(args.end(), options.begin(), options.end());
    Mode6Run run{runQuorvix(args, kTimeout), {}};
    run.picture = loadPicture(snapshot);
    return run;
}

void expectCleanEnd(const Mode6Run& run) {
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.out << run.result.err;
    EXPECT_NE(run.result.out.find("End of stream."), std::string::npos) << run.result.out;
    EXPECT_EQ(run.result.err.find("ThreadSanitizer"), std::string::npos) << run.result.err;
    ASSERT_EQ(run.picture.width, 472) << "no snapshot: " << run.result.err;
    ASSERT_EQ(run.picture.height, 573);
}

std::string vectorFile(const std::string& name) {
    const std::string path = vectorsDir() + "/" + name;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    return path;
}

class Mode6Vector : public testing::TestWithParam<const char*> {};

TEST_P(Mode6Vector, DeterministicReplayGivesTheExpectedPicture) {
    const std::string name = GetParam();
    const Picture want = loadPicture(vectorFile(name + ".png"));
    ASSERT_GT(want.width, 0);
    const Mode6Run run = runMode6({"--replay=" + vectorFile(name + ".qvx"), "--unpaced", "--deterministic"},
                             scratchDir() + "/" + name + ".png");
    expectCleanEnd(run);
    EXPECT_EQ(countDifferences(run.picture, want), 0);
}

INSTANTIATE_TEST_SUITE_P(Recorded, Mode6Vector, testing::Values("v-mode6", "v-junk6"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

// A recording of the virtual grabber: a moving ball with noise and a timebase error.
std::string recordBall(const std::string& dir) {
    const std::string file = dir + "/ball.qvx";
    const ProgramResult recording = runQuorvix({"6", "--sim=ball,noise=2,eps=-12,seed=4", "--unpaced", "--headless",
                                                "--duration=3", "--deterministic", "--record=" + file},
                                               kTimeout);
    EXPECT_EQ(recording.exitStatus, 0) << recording.out << recording.err;
    return file;
}

TEST(Mode6Deterministic, SameRecordingGivesTheSameSnapshotOnEveryRun) {
    const std::string dir = scratchDir();
    const std::string file = recordBall(dir);
    const Mode6Run first = runMode6({"--replay=" + file, "--unpaced", "--deterministic"}, dir + "/first.png");
    const Mode6Run second = runMode6({"--replay=" + file, "--deterministic"}, dir + "/second.png");  // paced this time
    expectCleanEnd(first);
    expectCleanEnd(second);
    EXPECT_EQ(countDifferences(first.picture, second.picture), 0);
    // The picture is decoded, not left black.
    long lit = 0;
    for (const std::uint32_t pixel : first.picture.pixels) lit += pixel != 0 ? 1 : 0;
    EXPECT_GT(lit, 472 * 573 / 2);
}

TEST(Mode6Threaded, ReplayStaysWithin40DbOfTheDeterministicPicture) {
    const Picture want = loadPicture(vectorFile("v-mode6.png"));
    ASSERT_GT(want.width, 0);
    const Mode6Run run = runMode6({"--replay=" + vectorFile("v-mode6.qvx"), "--unpaced"}, scratchDir() + "/threaded.png");
    expectCleanEnd(run);
    EXPECT_GE(psnr(run.picture, want), 40.0);
    // Threads print nothing but their "*" marks between the reports.
    EXPECT_EQ(run.result.out.find("quorvix:"), std::string::npos) << run.result.out;
}

// v-mode6 with fieldNumber jumps at its 31st field start (see make-hostile-streams), which
// comes in buffer 9: back over the fields the running jobs read, and ahead round the ring.
// Threaded, the main thread must not store into a record a job reads (the ThreadSanitizer
// build fails the run), and once the cells the bounded hand-out passed over have been
// rewritten the picture is the deterministic one's within 40 dB, and so to the end of the
// stream. When that is: lowered by 6, after 13 buffers (10 fields after the jump, 44 dB then);
// lowered by 2 the field start lands on the last field the jobs read, and the picture stays
// within 40 dB throughout; raised by 200, after 15 buffers (16 fields after the jump). From
// there on the two pictures are 80 dB or more apart and seldom equal: the workers read the
// live stream values while the main thread goes on storing.
TEST(Mode6Threaded, HostileStreamsStayWithin40DbOfTheirDeterministicPicture) {
    struct HostileCase {
        const char* name;
        const char* within40Db;  // from this much stream time on (buffers of 1/16 s)
    };
    const HostileCase cases[] = {
        // 15 buffers: at 13 the picture is within 44 dB, from 14 within 90; checked two
        // buffers later than it first holds, for a host busy with other tests.
        {"back6", "0.9375"},
        {"back2", "0.625"},      // 10: to the end of the jump's buffer
        {"back6x4", "0.9375"},   // as back6 after the first of its jumps
        {"ahead200", "0.9375"},  // 15
    };
    const std::string dir = scratchDir();
    const ProgramResult made = runProgram(MAKE_HOSTILE_STREAMS, {vectorFile("v-mode6.qvx"), dir});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    for (const HostileCase& hostile : cases) {
        const std::string name = hostile.name;
        for (const std::string seconds : {hostile.within40Db, "9"}) {  // 9: to the end
            SCOPED_TRACE(name + " for " + seconds + " s");
            const std::string stream = dir + "/" + name + ".qvx";
            const std::vector<std::string> options{"--replay=" + stream, "--unpaced", "--duration=" + seconds};
            std::vector<std::string> deterministicOptions = options;
            deterministicOptions.push_back("--deterministic");
            const Mode6Run deterministic = runMode6(deterministicOptions, dir + "/" + name + "-det.png");
            const Mode6Run threaded = runMode6(options, dir + "/" + name + "-threaded.png");
            expectCleanEnd(deterministic);
            expectCleanEnd(threaded);
            const double db = psnr(threaded.picture, deterministic.picture);
            std::printf("%s, %s s: %.1f dB\n", name.c_str(), seconds.c_str(), db);
            EXPECT_GE(db, 40.0);
        }
    }
}

TEST(Mode6Threaded, VirtualGrabberRunOf250FieldsEndsCleanly) {
    const std::string dir = scratchDir();
    const Mode6Run run = runMode6({"--sim=ball,noise=1,eps=5", "--unpaced", "--duration=5"}, dir + "/sim.png");
    expectCleanEnd(run);
    // Every statistics report but the first is followed by frames the workers decoded.
    long lit = 0;
    for (const std::uint32_t pixel : run.picture.pixels) lit += pixel != 0 ? 1 : 0;
    EXPECT_GT(lit, 472 * 573 / 2);
}

// The virtual grabber goes at 1.03 s of stream and is back 0.2 s later (--wait), a fresh
// device whose fields start at 0 again: the workers go on across the jump back, the run ends
// cleanly, and its picture is the deterministic decode of its recording's within 40 dB.
TEST(Mode6Threaded, RunAcrossAReplugEndsCleanly) {
    const std::string dir = scratchDir();
    const std::string file = dir + "/replug.qvx";
    const Mode6Run threaded = runMode6({"--sim=ball,noise=1,eps=5,unplug=1.03,replug=0.2", "--wait", "--unpaced",
                                        "--duration=3", "--record=" + file},
                                       dir + "/threaded.png");
    expectCleanEnd(threaded);
    EXPECT_NE(threaded.result.out.find("Error: usb_reap_async(-4)\n"), std::string::npos) << threaded.result.out;
    const Mode6Run deterministic = runMode6({"--replay=" + file, "--unpaced", "--deterministic"}, dir + "/det.png");
    expectCleanEnd(deterministic);
    EXPECT_GE(psnr(threaded.picture, deterministic.picture), 40.0);
}

TEST(Mode6Threaded, RecordingOfTheBallMatchesItsDeterministicDecode) {
    const std::string dir = scratchDir();
    const std::string file = recordBall(dir);
    const Mode6Run deterministic = runMode6({"--replay=" + file, "--unpaced", "--deterministic"}, dir + "/det.png");
    const Mode6Run threaded = runMode6({"--replay=" + file, "--unpaced"}, dir + "/threaded.png");
    expectCleanEnd(deterministic);
    expectCleanEnd(threaded);
    EXPECT_GE(psnr(threaded.picture, deterministic.picture), 40.0);
}

}  // namespace
}  // namespace quorvix::test
