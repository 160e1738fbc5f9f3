// The whole program on the virtual grabber, headless and unpaced: the pictures of every
// mode against the test card, the report's figures, the impairments as the program sees
// them, and a recording of a virtual-grabber run replayed to the same picture.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

#include "sim/CardComparison.h"
#include "sim/Scene.h"
#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

struct ModeCase {
    int mode;
    double seconds;   // warm-up (about 1 s) plus the mode's labelled period
    int width;
    int height;
    double minPsnr;   // noise 0, eps 0, against the box-averaged card
};

const ModeCase kModes[] = {{0, 3.6, 1888, 576, 25.5}, {1, 2.3, 944, 576, 24.5}, {2, 1.7, 944, 573, 23.0},
                           {3, 1.35, 944, 573, 22.0}, {4, 1.35, 472, 573, 21.0}, {5, 1.2, 472, 573, 20.5}};

std::string modeName(const ::testing::TestParamInfo<ModeCase>& info) { return "Mode" + std::to_string(info.param.mode); }

double psnrAgainstCard(const Picture& picture) {
    return psnrAgainstScene(makeTestCard(), picture.pixels, picture.width, picture.height);
}

struct SimRun {
    ProgramResult result;
    Picture picture;
};

// `dir` is the calling test's scratch folder (scratchDir() empties it on every call).
SimRun runSim(const std::string& dir, int mode, const std::string& sim, double seconds,
              const std::vector<std::string>& extra = {}) {
    const std::string snapshot = dir + "/picture-" + std::to_string(mode) + ".png";
    std::vector<std::string> args = {std::to_string(mode), "--sim" + sim, "--unpaced", "--headless",
                                     "--duration=" + std::to_string(seconds), "--snapshot=" + snapshot};
    args.insert(args.end(), extra.begin(), extra.end());
    SimRun run{runQuorvix(args, 120.0), {}};
    run.picture = loadPicture(snapshot);
    return run;
}

// Every value a report line with `label` printed, in order.
std::vector<int> reported(const std::string& out, const std::string& label) {
    std::vector<int> values;
    const std::regex line(label + R"( *= *(-?\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        values.push_back(std::stoi((*it)[1]));
    return values;
}

class SimModeRun : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SimModeRun, CardPictureAndReport) {
    const ModeCase c = GetParam();
    const SimRun clean = runSim(scratchDir(), c.mode, "", c.seconds);
    ASSERT_EQ(clean.result.exitStatus, 0) << clean.result.err;
    ASSERT_EQ(clean.picture.width, c.width);
    ASSERT_EQ(clean.picture.height, c.height);
    const double cleanPsnr = psnrAgainstCard(clean.picture);
    EXPECT_GE(cleanPsnr, c.minPsnr);

    const std::string& out = clean.result.out;
    const auto frameErrors = reported(out, "FrameErrorRate");
    ASSERT_GE(frameErrors.size(), 2u);
    for (std::size_t i = 1; i < frameErrors.size(); ++i) EXPECT_EQ(frameErrors[i], 0) << "report " << i;
    for (const auto& [label, mV] : {std::pair{"HSync_Min", 599}, {"RefBlank", 1199}, {"BurstAmp", 299}})
        for (int v : reported(out, label)) EXPECT_EQ(v, mV) << label;
    EXPECT_EQ(reported(out, "dfPAL").back(), 0);

    const SimRun noisy = runSim(scratchDir(), c.mode, "=card,noise=4,eps=20", c.seconds);
    ASSERT_EQ(noisy.result.exitStatus, 0) << noisy.result.err;
    const double noisyPsnr = psnrAgainstCard(noisy.picture);
    EXPECT_GE(noisyPsnr, cleanPsnr - 3.0);
    std::printf("mode %d: PSNR %.2f dB clean, %.2f dB with noise 4 and eps 20\n", c.mode, cleanPsnr, noisyPsnr);
}

INSTANTIATE_TEST_SUITE_P(Modes, SimModeRun, ::testing::ValuesIn(kModes), modeName);

// Mode 6 decodes on its workers; --deterministic makes the picture repeatable.
TEST(SimMode6Run, CardPicture) {
    const std::string dir = scratchDir();
    const SimRun clean = runSim(dir, 6, "", 3.0, {"--deterministic"});
    ASSERT_EQ(clean.result.exitStatus, 0) << clean.result.err;
    ASSERT_EQ(clean.picture.width, 472);
    ASSERT_EQ(clean.picture.height, 573);
    const double cleanPsnr = psnrAgainstCard(clean.picture);
    EXPECT_GE(cleanPsnr, 20.5);
    const SimRun noisy = runSim(dir, 6, "=card,noise=4,eps=20", 3.0, {"--deterministic"});
    const double noisyPsnr = psnrAgainstCard(noisy.picture);
    EXPECT_GE(noisyPsnr, cleanPsnr - 3.0);
    std::printf("mode 6: PSNR %.2f dB clean, %.2f dB with noise 4 and eps 20\n", cleanPsnr, noisyPsnr);
}

// A uniform colour shows which pixels the renderers wrote (the store starts black) and
// whether the chroma solve gave them colour.
class SimCoverage : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SimCoverage, EveryColumnWrittenInColour) {
    const ModeCase c = GetParam();
    const std::string dir = scratchDir();
    const std::string image = dir + "/orange.ppm";
    {
        std::ofstream ppm(image, std::ios::binary);
        ppm << "P6\n" << kSceneWidth << " " << kSceneHeight << "\n255\n";
        for (int i = 0; i < kSceneWidth * kSceneHeight; ++i) ppm << char(210) << char(120) << char(40);
    }
    const SimRun run = runSim(dir, c.mode, "=" + image, c.seconds);
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    ASSERT_EQ(run.picture.width, c.width);
    int unwritten = 0, grey = 0, rowZeroWritten = 0;
    for (int y = 0; y < run.picture.height; ++y)
        for (int x = 0; x < run.picture.width; ++x) {
            const std::uint32_t p = run.picture.at(x, y);
            if (y == 0) {
                rowZeroWritten += p != 0;
                continue;
            }
            unwritten += p == 0;
            const int r = (p >> 16) & 0xFF, b = p & 0xFF;
            grey += p != 0 && r - b < 60;
        }
    EXPECT_EQ(unwritten, 0);
    EXPECT_EQ(grey, 0);
    // Modes 3 to 5 fill each row from the row above as well; row 0 has none, so only the
    // even field writes it: about half its pixels (the division by 2 or 4 of the sample
    // positions puts a few more there).
    if (c.mode >= 3)
        EXPECT_NEAR(rowZeroWritten, c.width / 2, c.width / 50);
    else
        EXPECT_EQ(rowZeroWritten, c.width);
}

INSTANTIATE_TEST_SUITE_P(Modes, SimCoverage, ::testing::ValuesIn(kModes), modeName);

struct TimebaseCase {
    std::string eps;
    int printed;  // dfPAL settles at eps + 0.02, printed truncated toward zero
};

class SimTimebase : public ::testing::TestWithParam<TimebaseCase> {};

TEST_P(SimTimebase, DfPalReadsTheTimebaseError) {
    const SimRun run = runSim(scratchDir(), 0, "=card,eps=" + GetParam().eps, 1.5);
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(reported(run.result.out, "dfPAL").back(), GetParam().printed);
    const auto frameErrors = reported(run.result.out, "FrameErrorRate");
    for (std::size_t i = 1; i < frameErrors.size(); ++i) EXPECT_EQ(frameErrors[i], 0);
}

INSTANTIATE_TEST_SUITE_P(Eps, SimTimebase,
                         ::testing::Values(TimebaseCase{"0", 0}, TimebaseCase{"7", 7}, TimebaseCase{"-30", -29}));

// A mode without a picture only captures: nothing is decoded, so the report's dfPAL stays 0
// however far the timebase is off.
TEST(SimTimebase, AModeWithoutAPictureDecodesNothing) {
    const SimRun run = runSim(scratchDir(), 9, "=card,eps=30", 0.5);
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    const std::vector<int> dfPAL = reported(run.result.out, "dfPAL");
    ASSERT_FALSE(dfPAL.empty());
    for (const int value : dfPAL) EXPECT_EQ(value, 0);
}

TEST(SimRecording, ReplayGivesTheSamePicture) {
    const std::string dir = scratchDir();
    const std::string recording = dir + "/run.qvx";
    const SimRun live = runSim(dir, 3, "=card,noise=2,eps=5,seed=4", 1.35, {"--record=" + recording});
    ASSERT_EQ(live.result.exitStatus, 0) << live.result.err;
    ASSERT_GT(live.picture.width, 0);
    const std::string replayed = dir + "/replayed.png";
    const ProgramResult replay =
        runQuorvix({"3", "--replay=" + recording, "--unpaced", "--headless", "--snapshot=" + replayed});
    ASSERT_EQ(replay.exitStatus, 0) << replay.err;
    EXPECT_EQ(countDifferences(live.picture, loadPicture(replayed)), 0);
}

struct LinkCase {
    std::string name;
    std::string sim;
    std::string expected;  // a pattern the output must contain
    int status;            // 1 when the impairment ends the run: capture failed
};

class SimLinkImpairment : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SimLinkImpairment, TheProgramSeesIt) {
    const SimRun run = runSim(scratchDir(), 0, GetParam().sim, 3.0);
    EXPECT_EQ(run.result.exitStatus, GetParam().status) << run.result.err;
    EXPECT_TRUE(std::regex_search(run.result.out, std::regex(GetParam().expected))) << run.result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Impairments, SimLinkImpairment,
    ::testing::Values(LinkCase{"Stall", "=card,stall=0.5", R"(Error: usb_reap_async\(-7\))", 1},
                      LinkCase{"Unplug", "=card,unplug=0.5", R"(Error: usb_reap_async\(-4\))", 1},
                      // 0.5013 s is slot 8214, 22 packets into the read of slots 8192..9215.
                      LinkCase{"ShortRead", "=card,short=0.5013", R"(Error: usb_reap_async\(1408\))", 1},
                      LinkCase{"Overrun", "=card,overrun=1", R"(### USB zu langsam! ###)", 0},
                      LinkCase{"DroppedLines", "=card,drop=0.01,seed=3", R"(### USB etwas zu langsam\? ###)", 0}),
    [](const auto& info) { return info.param.name; });

// Paced, the overrun aid must not hold the host longer than a read takes: the run goes on to
// its end and the report after the overrun says so.
TEST(SimLinkImpairment, PacedOverrunIsReportedAndTheRunGoesOn) {
    const ProgramResult run =
        runQuorvix({"0", "--sim=card,overrun=1", "--headless", "--duration=2.5"}, 120.0);
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("### USB zu langsam! ###"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("usb_reap_async"), std::string::npos) << run.out;
}

TEST(SimOptionsRun, BadImageAndBadKey) {
    const ProgramResult missing = runQuorvix({"0", "--sim=/nonexistent/picture.png", "--headless", "--unpaced"});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_NE(missing.err.find("/nonexistent/picture.png"), std::string::npos) << missing.err;
    const ProgramResult badKey = runQuorvix({"0", "--sim=card,bogus=1", "--headless"});
    EXPECT_EQ(badKey.exitStatus, 2);
    EXPECT_NE(badKey.err.find("unknown option '--sim=card,bogus=1'"), std::string::npos) << badKey.err;
}

}  // namespace
}  // namespace quorvix::test
