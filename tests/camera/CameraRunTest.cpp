// --camera through the whole program, under a PipeWire daemon of the test's own: a paced replay
// with the video, the recording and the snapshot at the same time, read by our consumer (every
// frame one of the video's, in order; the last one the snapshot); the daemon missing at the
// start or killed during the run; every file and the exit status checked.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/camera/CameraRecords.h"
#include "tests/camera/CameraTestPictures.h"
#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"
#include "tests/video/VideoTestSupport.h"

namespace quorvix::test {
namespace {

using namespace std::chrono_literals;

const std::string kName = "Quorvix PAL grabber";

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A BGRx frame as the tests compare pictures.
test::Picture pictureOf(const CameraRecord& record) {
    test::Picture picture{record.width, record.height, {}};
    for (std::int32_t y = 0; y < record.height; ++y) {
        const std::uint8_t* row = record.bytes.data() + static_cast<std::size_t>(y) * record.stride;
        for (std::int32_t x = 0; x < record.width; ++x) {
            picture.pixels.push_back(std::uint32_t{row[4 * x + 2]} << 16 | std::uint32_t{row[4 * x + 1]} << 8 |
                                     row[4 * x]);
        }
    }
    return picture;
}

quorvix::Picture valueOf(const test::Picture& picture) {
    quorvix::Picture value(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) value.putPixel(x, y, picture.at(x, y));
    }
    return value;
}

struct RunCase {
    const char* format;
    int tolerance;  // of the last frame against the snapshot
};

class CameraRun : public ::testing::TestWithParam<RunCase> {};

// A paced replay of the mode 6 vector, decoded deterministically, with --video, --record and
// --snapshot beside the camera.
TEST_P(CameraRun, BesideVideoRecordAndSnapshotSendsTheVideosFramesAndEndsWithTheSnapshot) {
    const RunCase& c = GetParam();
    const std::string dir = scratchDir();
    const std::string vector = vectorsDir() + "/v-mode6.qvx";
    RunningProgram run(quorvixExe(), {"6", "--replay=" + vector, "--deterministic", "--headless", "--camera",
                                      "--video=" + dir + "/run.mkv", "--record=" + dir + "/run.qvx",
                                      "--snapshot=" + dir + "/run.png"});
    ASSERT_TRUE(run.waitForOutput("published (PipeWire node", 10.0));
    RunningProgram consumer(QUORVIX_CAMERA_CONSUMER,
                            {"--target=" + kName, std::string("--format=") + c.format, "--save=" + dir + "/frames.rec"});
    const ProgramResult ran = run.finish(60);
    const ProgramResult consumed = consumer.finish(30);
    ASSERT_EQ(ran.exitStatus, 0) << ran.err;
    ASSERT_EQ(consumed.exitStatus, 0) << consumed.err;

    // Every file as without the camera: the vector's picture, the recording the replayed file.
    const test::Picture snapshot = loadPicture(dir + "/run.png");
    EXPECT_EQ(countDifferences(snapshot, loadPicture(vectorsDir() + "/v-mode6.png")), 0);
    EXPECT_TRUE(fileBytes(dir + "/run.qvx") == fileBytes(vector)) << "the recording differs from the replay";
    const std::vector<test::Picture> video = decodeFrames(dir + "/run.mkv", 472, 573);
    ASSERT_GT(video.size(), 40u);

    const std::vector<CameraRecord> records = readCameraRecords(dir + "/frames.rec");
    ASSERT_GT(records.size(), 30u) << consumed.out;
    const std::optional<CameraSummary> sent = cameraSummary(ran.err);
    ASSERT_TRUE(sent) << ran.err;
    // Each frame sent reached the consumer (a repeat of the current picture is not one).
    std::vector<int> seqs;
    for (const CameraRecord& record : records) seqs.push_back(static_cast<int>(record.seq));
    EXPECT_EQ(sent->sent, static_cast<long>(distinctNumbers(seqs).size()));
    EXPECT_LE(sent->dropped, 2) << "frames dropped with a consumer that keeps up";
    if (std::string_view(c.format) == "BGRx") {
        // Each frame is one of the video's, later than the one before (or the same, for the last,
        // which is the picture as it stands at the end).
        std::size_t at = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const test::Picture frame = pictureOf(records[i]);
            while (at < video.size() && countDifferences(frame, video[at]) != 0) ++at;
            ASSERT_LT(at, video.size()) << "camera frame " << i << " is none of the video's frames after the last";
        }
        EXPECT_EQ(countDifferences(pictureOf(records.back()), snapshot), 0);
    } else {
        const std::vector<std::uint8_t> expected = expectedCameraFrame(c.format, valueOf(snapshot));
        EXPECT_LE(largestFrameDifference(c.format, records.back().bytes, records.back().stride, expected, 472, 573),
                  c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CameraRun, ::testing::Values(RunCase{"BGRx", 0}, RunCase{"YUY2", 2}),
                         [](const auto& info) { return std::string(info.param.format); });

// Without a daemon the run does not start: one line, status 2, no device opened, no file.
TEST(CameraRunStart, WithoutADaemonIsOneLineAndStatus2BeforeStreaming) {
    const std::string dir = scratchDir();
    const ProgramResult run = runProgram(
        "/usr/bin/env", {"-u", "PIPEWIRE_REMOTE", "XDG_RUNTIME_DIR=" + dir, quorvixExe(), "6", "--sim", "--headless",
                         "--duration=1", "--camera", "--snapshot=" + dir + "/s.png", "--video=" + dir + "/v.mkv"},
        60);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("quorvix: no PipeWire daemon: cannot publish the camera (", 0), 0u) << run.err;
    EXPECT_EQ(run.out.find("Device found"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/s.png"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/v.mkv"));
}

// A mode without a picture publishes nothing, says so, and runs (no daemon needed).
TEST(CameraRunStart, AModeWithoutAPictureRunsWithoutTheCamera) {
    const ProgramResult run = runProgram(
        "/usr/bin/env", {"-u", "PIPEWIRE_REMOTE", "XDG_RUNTIME_DIR=" + scratchDir(), quorvixExe(), "9", "--sim",
                         "--unpaced", "--headless", "--duration=0.5", "--camera"},
        60);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("quorvix: mode 9 has no picture; no camera published\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("PipeWire"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("End of stream."), std::string::npos) << run.out;
}

// A quiet run leaves the start-up line out, not the summary.
TEST(CameraRunQuiet, SaysOnlyTheSummary) {
    const ProgramResult run =
        runQuorvix({"6", "--sim", "--unpaced", "--headless", "--duration=1", "--camera", "-q"}, 60);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(R"(quorvix: camera "Quorvix PAL grabber": \d+ frames sent, 0 dropped\n)")))
        << run.err;
}

// The daemon killed during a paced run: one line, the run goes on to its end, the snapshot
// is written, status 0.
TEST(CameraRunDaemon, KilledMidRunIsOneLineAndTheRunEndsAsUsual) {
    const char* daemon = std::getenv("QUORVIX_TEST_PIPEWIRE_PID");
    ASSERT_NE(daemon, nullptr) << "run under pipewire_session.sh";
    const std::string dir = scratchDir();
    RunningProgram run(quorvixExe(),
                       {"6", "--sim=ball", "--headless", "--duration=3", "--camera", "--snapshot=" + dir + "/s.png"});
    ASSERT_TRUE(run.waitForOutput("published (PipeWire node", 10.0));
    RunningProgram consumer(QUORVIX_CAMERA_CONSUMER, {"--target=" + kName, "--format=BGRx"});
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(::kill(std::atoi(daemon), SIGKILL), 0);
    const ProgramResult ran = run.finish(30);
    EXPECT_EQ(ran.exitStatus, 0) << ran.err;
    const std::string gone = "the PipeWire daemon went away";
    EXPECT_NE(ran.err.find(gone), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find(gone), ran.err.rfind(gone)) << "said more than once:\n" << ran.err;
    EXPECT_TRUE(cameraSummary(ran.err)) << ran.err;
    EXPECT_FALSE(loadPicture(dir + "/s.png").pixels.empty());
    consumer.finish(10);
}

}  // namespace
}  // namespace quorvix::test
