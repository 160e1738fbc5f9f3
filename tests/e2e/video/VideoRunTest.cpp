// --video through the whole program, read back with Debian's ffprobe and ffmpeg: what the
// streams of unpaced runs say and how their last frame compares with the snapshot; named pipes
// whose reader is slow or stops on a paced run; a run ended by SIGINT; a run whose grabber
// went and came back; the names and files refused before the run; and the snapshot's pixel
// aspect.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"
#include "tests/video/VideoTestSupport.h"

namespace quorvix::test {
namespace {

using namespace std::chrono_literals;

struct Summary {
    long written = -1;
    long dropped = -1;
};

// The run's "quorvix: video FILE: N frames written, M dropped" line.
std::optional<Summary> summaryOf(const std::string& err, const std::string& path) {
    std::smatch match;
    const std::regex line("quorvix: video " + std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"(: (\d+) frames written, (\d+) dropped\n)");
    if (!std::regex_search(err, match, line)) return std::nullopt;
    return Summary{std::stol(match[1]), std::stol(match[2])};
}

struct ModeCase {
    int mode;
    int width;
    int height;
    const char* aspect;
};
constexpr ModeCase kModes[] = {{0, 1888, 576, "16:39"}, {3, 944, 573, "32:39"}, {6, 472, 573, "64:39"}};

struct ContainerCase {
    const char* extension;
    const char* codec;
    bool padsToEven;
    bool timeStamps;
    int largestDifference;  // of any colour component of the last frame against the snapshot
    double leastPsnr;
};
constexpr ContainerCase kContainers[] = {
    {".mkv", "ffv1", false, true, 0, 1e9},        // lossless: the snapshot's pixels exactly
    {".mp4", "h264", true, true, 255, 30.0},      // lossy, for viewing
    {".y4m", "rawvideo", false, false, 3, 40.0},  // yuv444p of BT.601 in limited range, there and back
};

class UnpacedVideo : public ::testing::TestWithParam<std::tuple<ModeCase, ContainerCase>> {};

// 2 s of stream: 50 frames (100 field starts, or 50 view passes) and the picture at the end.
TEST_P(UnpacedVideo, HoldsEveryFrameAtItsSizeRateAndAspectAndEndsWithTheSnapshot) {
    const auto& [mode, container] = GetParam();
    const std::string dir = scratchDir();
    const std::string video = dir + "/run" + container.extension;
    const std::string snapshot = dir + "/run.png";
    const ProgramResult run = runQuorvix({std::to_string(mode.mode), "--sim", "--unpaced", "--headless",
                                          "--duration=2", "--video=" + video, "--snapshot=" + snapshot});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::optional<Summary> summary = summaryOf(run.err, video);
    ASSERT_TRUE(summary) << run.err;
    EXPECT_EQ(summary->written, 51);
    EXPECT_EQ(summary->dropped, 0);

    auto stream = probeStream(video);
    EXPECT_EQ(stream["codec_name"], container.codec);
    EXPECT_EQ(stream["nb_read_frames"], std::to_string(summary->written));
    const int height = mode.height + (container.padsToEven ? mode.height % 2 : 0);
    EXPECT_EQ(stream["width"], std::to_string(mode.width));
    EXPECT_EQ(stream["height"], std::to_string(height));
    EXPECT_EQ(stream["r_frame_rate"], "25/1");
    EXPECT_EQ(stream["sample_aspect_ratio"], mode.aspect);
    if (container.timeStamps) {
        // Stream time, not the wall clock: the last frame shows at 2 s of an unpaced run.
        const std::vector<double> times = frameTimes(video);
        ASSERT_FALSE(times.empty());
        EXPECT_NEAR(times.back(), 2.0, 1e-6);
    }

    const Picture expected = loadPicture(snapshot);
    ASSERT_EQ(expected.width, mode.width);
    Picture last = decodeFrame(video, static_cast<int>(summary->written - 1), mode.width, height);
    last.height = mode.height;  // without the padding row
    last.pixels.resize(expected.pixels.size());
    const int largest = largestDifference(last, expected);
    std::printf("mode %d %s: last frame against the snapshot: largest difference %d, PSNR %.1f dB\n", mode.mode,
                container.extension, largest, psnr(last, expected));
    EXPECT_LE(largest, container.largestDifference);
    EXPECT_GE(psnr(last, expected), container.leastPsnr);
}

INSTANTIATE_TEST_SUITE_P(ModesAndContainers, UnpacedVideo,
                         ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kContainers)),
                         [](const auto& info) {
                             return "Mode" + std::to_string(std::get<0>(info.param).mode) + "_" +
                                    std::string(std::get<1>(info.param).extension + 1);
                         });

// A paced run (real time) of 3 s in mode 6 into a named pipe: 75 view passes and the end.
class PacedPipe : public ::testing::Test {
protected:
    static constexpr long kOffered = 76;
    static constexpr double kSeconds = 3.0;

    void SetUp() override {
        pipe_ = scratchDir() + "/feed";
        ASSERT_EQ(mkfifo(pipe_.c_str(), 0600), 0);
    }
    ProgramResult run(double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        // Generous: the run itself takes 3 s, its end waits at most 2 s for the reader.
        ProgramResult result = runQuorvix({"6", "--sim=ball", "--headless", "--duration=3", "--video=" + pipe_}, 60.0);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result;
    }

    std::string pipe_;
    const std::size_t frameBytes_ = yuv4MpegFrameBytes(472, 573);
};

TEST_F(PacedPipe, SlowReaderGetsFewerFramesAndTheRestAreCounted) {
    // 2 MB a second; the video is 20 MB a second.
    PipeReader reader(pipe_, frameBytes_, {64 << 10, 30ms});
    double seconds = 0;
    const ProgramResult result = run(seconds);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_LT(seconds, kSeconds + 5.0);
    const std::optional<Summary> summary = summaryOf(result.err, pipe_);
    ASSERT_TRUE(summary) << result.err;
    EXPECT_GE(summary->written, 1);
    EXPECT_GE(summary->dropped, 40);
    // A pipe has no time stamps: dropped time is filled by repeats, written as frames too.
    EXPECT_GE(summary->written + summary->dropped, kOffered);
    const long read = reader.frames();
    EXPECT_GE(read, 1);
    EXPECT_LE(read, summary->written);
    std::printf("slow reader: %ld written (%ld read), %ld dropped in %.1f s\n", summary->written, read,
                summary->dropped, seconds);
}

TEST_F(PacedPipe, ReaderThatStopsEndsTheVideoWithinItsBoundAndTheRunEndsNormally) {
    PipeReader reader(pipe_, frameBytes_, {.stopAfterFrames = 2});
    double seconds = 0;
    const ProgramResult result = run(seconds);
    reader.resume();
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_LT(seconds, kSeconds + 5.0);
    EXPECT_NE(result.err.find("quorvix: video " + pipe_ +
                              ": the reader did not take the rest within 2 s; the video ends here\n"),
              std::string::npos)
        << result.err;
    const std::optional<Summary> summary = summaryOf(result.err, pipe_);
    ASSERT_TRUE(summary) << result.err;
    EXPECT_GE(summary->written, 2);
    EXPECT_GE(summary->dropped, 60);
    EXPECT_EQ(summary->written + summary->dropped, kOffered);
    EXPECT_EQ(reader.frames(), summary->written);
    std::printf("stopped reader: %ld written, %ld dropped in %.1f s\n", summary->written, summary->dropped, seconds);
}

TEST_F(PacedPipe, ReaderThatGoesAwayEndsTheVideoWithOneLineAndTheHeadlessRunWithIt) {
    PipeReader reader(pipe_, frameBytes_, {.closeAfterFrames = 3});
    double seconds = 0;
    const ProgramResult result = run(seconds);
    // Not ended by the broken pipe as a signal ends a program: the video was its only output,
    // so the run ended, well before its --duration, as after Esc.
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_LT(seconds, kSeconds - 0.5);
    const std::optional<Summary> summary = summaryOf(result.err, pipe_);
    ASSERT_TRUE(summary) << result.err;
    EXPECT_EQ(result.err, "quorvix: video " + pipe_ + ": the reader closed the pipe; the video ends here\n" +
                              "quorvix: nothing is left to write to; the run ends\n" + "quorvix: video " + pipe_ +
                              ": " + std::to_string(summary->written) + " frames written, " +
                              std::to_string(summary->dropped) + " dropped\n");
    EXPECT_EQ(reader.frames(), 3);
    EXPECT_GE(summary->written, 3);
}

// Ended from outside while writing .mkv: the run ends as after Esc, so the video is closed and
// holds every frame it counted.
TEST(SignalledVideo, SigintLeavesAFileReadToItsLastWholeFrame) {
    const std::string video = scratchDir() + "/signalled.mkv";
    const ProgramResult result = runProgram(
        "/usr/bin/timeout", {"--foreground", "--preserve-status", "-s", "INT", "2.5", QUORVIX_EXE, "6", "--sim=ball",
                             "--headless", "--video=" + video},
        60.0);
    EXPECT_EQ(result.exitStatus, 128 + SIGINT) << result.err;
    const std::optional<Summary> summary = summaryOf(result.err, video);
    ASSERT_TRUE(summary) << result.err;
    EXPECT_GE(summary->written, 20);  // about 2.5 s at 25 frames a second
    auto stream = probeStream(video);
    EXPECT_EQ(stream["nb_read_frames"], std::to_string(summary->written));
    EXPECT_EQ(decodeFrames(video, 472, 573).size(), static_cast<std::size_t>(summary->written));
    // Nothing else beside it: no temporary file left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(video).parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

// The virtual grabber goes at 1.03 s of stream and is back 0.2 s later (--wait). The video is
// stamped in stream time, in which the gap is none: 3 s of stream make 75 frames 1/25 s apart
// and the last picture, as a run without the gap does; and a replay of the run's recording
// makes the same video, frame for frame (mode 6, deterministic).
TEST(VideoAcrossAGap, LeavesTheGapOutAndIsTheVideoOfTheRecordingsReplay) {
    const std::string dir = scratchDir();
    const std::string recording = dir + "/run.qvx";
    const std::string live = dir + "/live.mkv";
    const ProgramResult run = runQuorvix({"6", "--sim=ball,unplug=1.03,replug=0.2", "--wait", "--unpaced",
                                          "--headless", "--deterministic", "--duration=3",
                                          "--record=" + recording, "--video=" + live});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("quorvix: the grabber has gone; waiting for it to come back"), std::string::npos)
        << run.err;
    const std::optional<Summary> summary = summaryOf(run.err, live);
    ASSERT_TRUE(summary) << run.err;
    EXPECT_EQ(summary->written, 3 * 25 + 1);
    EXPECT_EQ(summary->dropped, 0);
    const std::vector<double> times = frameTimes(live);
    ASSERT_EQ(static_cast<long>(times.size()), summary->written);
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 0.04 * static_cast<double>(i), 1e-6) << i;

    const std::string replayed = dir + "/replay.mkv";
    const ProgramResult replay =
        runQuorvix({"--replay=" + recording, "--unpaced", "--headless", "--deterministic", "--video=" + replayed});
    ASSERT_EQ(replay.exitStatus, 0) << replay.err;
    EXPECT_EQ(frameTimes(replayed), times);
    EXPECT_EQ(frameDigests(replayed), frameDigests(live));
}

// Refused before the run starts (the grabber is not even looked for), with nothing left.
TEST(RefusedVideo, BadNamesAndUnwritableFilesEndWithStatusTwoBeforeTheRun) {
    const std::string dir = scratchDir();
    std::filesystem::create_directory(dir + "/folder.mkv");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir + "/tape.avi", "quorvix: cannot write video " + dir +
                                "/tape.avi: .avi is not a kind quorvix writes; name it .mkv (lossless FFV1), .mp4 "
                                "(H.264) or .y4m (YUV4MPEG2)\n"},
        {dir + "/missing/tape.mkv",
         "quorvix: cannot write video " + dir + "/missing/tape.mkv: No such file or directory\n"},
        {dir + "/folder.mkv", "quorvix: cannot write video " + dir + "/folder.mkv: it is a folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ProgramResult result = runQuorvix({"0", "--sim", "--headless", "--duration=1", "--video=" + c.path});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"folder.mkv"});
}

// The PNG's pHYs chunk: pixels per metre across and down, in the ratio of the mode's pixel
// aspect (down : across = width : height of a pixel).
TEST(SnapshotAspect, PngStatesTheModesPixelAspect) {
    const std::pair<int, int> aspects[7] = {{16, 39}, {32, 39}, {32, 39}, {32, 39}, {64, 39}, {64, 39}, {64, 39}};
    const std::string dir = scratchDir();
    for (int mode = 0; mode < 7; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const std::string png = dir + "/mode" + std::to_string(mode) + ".png";
        const ProgramResult run = runQuorvix({std::to_string(mode), "--sim", "--unpaced", "--headless",
                                              "--duration=0.1", "--snapshot=" + png, "--deterministic"});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        std::ifstream in(png, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::size_t at = bytes.find("pHYs");
        ASSERT_NE(at, std::string::npos);
        ASSERT_LE(at + 13, bytes.size());
        const auto word = [&](std::size_t from) {
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[from + i]);
            return static_cast<long>(value);
        };
        const long across = word(at + 4), down = word(at + 8);
        EXPECT_EQ(bytes[at + 12], 1) << "unit: the metre";
        EXPECT_EQ(down * aspects[mode].second, across * aspects[mode].first) << across << " x " << down;
        EXPECT_NEAR(static_cast<double>(down), 2835.0, 40.0) << "about 72 dots per inch down";
    }
}

}  // namespace
}  // namespace quorvix::test
