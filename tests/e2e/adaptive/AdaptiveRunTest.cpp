// Runs of the whole program with --adaptive: the modes it takes and refuses, replays of
// recordings of either pattern (the mode from the file's header), the picture's size in the
// snapshot and the video, and the same picture threaded, without threads and on the plain path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

// Sanitizer builds run many times slower; the runs are a few seconds of stream.
constexpr double kTimeout = 500.0;

// What one run leaves behind: its status and output, and the snapshot read back from disk.
struct AdaptiveProgram {
    ProgramResult result;
    Picture picture;
};

// Adds the options these runs share after the caller's own. The snapshot is loaded without a look
// at the exit status, so a test checks result first and uses picture only from a run that
// succeeded.
AdaptiveProgram runAdaptive(std::vector<std::string> args, const std::string& snapshot, const std::vector<std::string>& env = {}) {
    args.insert(args.end(), {"--adaptive", "--headless", "--unpaced", "--quiet", "--snapshot=" + snapshot});
    AdaptiveProgram run{runQuorvix(args, kTimeout, env), {}};
    run.picture = loadPicture(snapshot);
    return run;
}

// The refusal leaves standard output empty. Mode 7, which is outside 0 to 6, gets the same message
// as the modes that exist.
TEST(AdaptiveRun, OnlyModes3And6TakeIt) {
    for (const char* mode : {"0", "1", "2", "4", "5", "7"}) {
        const ProgramResult result = runQuorvix({mode, "--adaptive", "--sim", "--headless", "--duration=0.1"}, kTimeout);
        EXPECT_EQ(result.exitStatus, 2) << mode;
        EXPECT_EQ(result.err, std::string("quorvix: --adaptive works with mode 3 or mode 6, not mode ") + mode + "\n");
        EXPECT_EQ(result.out, "");
    }
}

struct ReplayCase {
    const char* vector;
    int width;  // of the adaptive picture of the mode it was recorded in; 0: refused
};

class AdaptiveReplay : public ::testing::TestWithParam<ReplayCase> {};

// No mode is given on the command line, so --adaptive can be accepted or refused only once the
// recording's header has been read.
TEST_P(AdaptiveReplay, TakesTheModeOfTheRecording) {
    const ReplayCase c = GetParam();
    const std::string stream = vectorsDir() + "/" + c.vector + ".qvx";
    const AdaptiveProgram run = runAdaptive({"--replay=" + stream}, scratchDir() + "/picture.png");
    if (c.width == 0) {
        EXPECT_EQ(run.result.exitStatus, 2);
        // The message says where the mode came from, since the command line named none.
        EXPECT_NE(run.result.err.find("--adaptive works with mode 3 or mode 6, not mode 0 (as " + stream + " was recorded)"),
                  std::string::npos)
            << run.result.err;
        return;
    }
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(run.picture.width, c.width);
    EXPECT_EQ(run.picture.height, 576);
    // Something was drawn: most of the picture is not black.
    long lit = 0;
    for (const std::uint32_t p : run.picture.pixels) lit += p != 0;
    // A picture of 472 x 576 has 271872 pixels, so more than 135936 of them must be lit.
    EXPECT_GT(lit, static_cast<long>(run.picture.pixels.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Vectors, AdaptiveReplay,
                         ::testing::Values(ReplayCase{"v-mode6", 472}, ReplayCase{"v-mode3", 944},
                                           ReplayCase{"v-junk6", 472}, ReplayCase{"v-mode0", 0}),
                         [](const ::testing::TestParamInfo<ReplayCase>& info) {
                             // A test name may not hold a hyphen, so v-mode6 becomes vmode6.
                             std::string name = info.param.vector;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// One simulated stream with noise and timebase errors is run in three ways, and the snapshots must
// agree in every pixel. This counts on the virtual grabber making the same noise in each run.
TEST(AdaptiveRun, TheSamePictureThreadedWithoutThreadsAndOnThePlainPath) {
    for (const char* mode : {"6", "3"}) {
        const std::vector<std::string> args{mode, "--sim=ball,noise=4,eps=20", "--duration=1.0"};
        const std::string dir = scratchDir();
        const AdaptiveProgram threaded = runAdaptive(args, dir + "/threaded.png");
        ASSERT_EQ(threaded.result.exitStatus, 0) << threaded.result.err;
        std::vector<std::string> alone = args;
        alone.push_back("--deterministic");
        const AdaptiveProgram deterministic = runAdaptive(alone, dir + "/deterministic.png");
        // The arguments are those of the threaded run; the environment variable alone selects the
        // plain path.
        const AdaptiveProgram plain = runAdaptive(args, dir + "/plain.png", {"QUORVIX_PLAIN_PATH=1"});
        ASSERT_EQ(threaded.picture.width, mode[0] == '6' ? 472 : 944);
        EXPECT_EQ(countDifferences(threaded.picture, deterministic.picture), 0) << mode;
        EXPECT_EQ(countDifferences(threaded.picture, plain.picture), 0) << mode;
    }
}

// "quorvix: video FILE: N frames written, M dropped": N.
int framesWritten(const std::string& err) {
    // The searched text includes "0 dropped", so a run that dropped frames gives -1, just like a
    // run without the line.
    const std::size_t at = err.find(" frames written, 0 dropped");
    if (at == std::string::npos) return -1;
    // The match starts at the space before "frames", so the search goes back from one character
    // earlier to the space before the number: "y4m: 51 frames written" gives 51.
    const std::size_t start = err.rfind(' ', at - 1) + 1;
    return std::stoi(err.substr(start, at - start));
}

TEST(AdaptiveRun, TheVideoTakesAFrameAtEveryPictureAsMode6sOfThePicturesSize) {
    const std::string dir = scratchDir();
    const std::vector<std::string> args{"6", "--sim=ball", "--headless", "--unpaced", "--duration=2"};
    std::vector<std::string> adaptive = args;
    adaptive.insert(adaptive.end(), {"--adaptive", "--video=" + dir + "/adaptive.y4m"});
    std::vector<std::string> mode6 = args;
    mode6.push_back("--video=" + dir + "/mode6.y4m");
    const ProgramResult a = runQuorvix(adaptive, kTimeout);
    const ProgramResult b = runQuorvix(mode6, kTimeout);
    ASSERT_EQ(a.exitStatus, 0) << a.err;
    ASSERT_EQ(b.exitStatus, 0) << b.err;
    // Two seconds at 25 pictures a second make 50. This floor also keeps the comparison below from
    // passing when both runs give -1.
    EXPECT_GE(framesWritten(a.err), 50) << a.err;
    EXPECT_EQ(framesWritten(a.err), framesWritten(b.err));
    std::FILE* file = std::fopen((dir + "/adaptive.y4m").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char header[64] = {};
    // Reads at most 63 bytes, so the last byte of the zeroed array stays 0 and ends the string
    // built from it.
    ASSERT_GT(std::fread(header, 1, sizeof header - 1, file), 20u);
    std::fclose(file);
    // The fields are width, height, frame rate, progressive frames and pixel aspect. At 64:39, 472
    // columns are shown about 775 wide, close to 4:3 for 576 lines.
    EXPECT_NE(std::string(header).find(" W472 H576 F25:1 Ip A64:39 "), std::string::npos) << header;
}

}  // namespace
}  // namespace quorvix::test
