// The camera under a real PipeWire daemon and session manager (run by pipewire_session.sh, one
// of its own for each suite): fed by quorvix_camera_driver as a run feeds it, read by our
// consumer on libpipewire (quorvix_camera_consumer) and by GStreamer's pipewiresrc. What a
// consumer receives must be the pictures presented as frames, in order, in the format it
// asked for; late, slow, stopped, several and coming-and-going consumers; the daemon killed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/camera/CameraRecords.h"
#include "tests/camera/CameraTestPictures.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kWidth = 472;  // mode 6's picture
constexpr std::int32_t kHeight = 573;
const std::string kName = "Quorvix PAL grabber";

long linesWith(const std::string& text, const std::string& part) {
    long count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The driver, started and waited for until the camera is published.
std::unique_ptr<RunningProgram> startDriver(const std::vector<std::string>& args) {
    auto driver = std::make_unique<RunningProgram>(QUORVIX_CAMERA_DRIVER, args);
    EXPECT_TRUE(driver->waitForOutput("published (PipeWire node", 10.0)) << "the camera was not published";
    return driver;
}

std::unique_ptr<RunningProgram> startConsumer(const std::string& format, const std::string& save,
                                              const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"--target=" + kName, "--format=" + format};
    if (!save.empty()) args.push_back("--save=" + save);
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<RunningProgram>(QUORVIX_CAMERA_CONSUMER, args);
}

long framesOf(const ProgramResult& consumer) {
    std::smatch match;
    return std::regex_search(consumer.out, match, std::regex(R"(\nframes (\d+)\n)")) ? std::stol(match[1]) : -1;
}

// Every frame received is the presented picture it names, in order, each within `tolerance`
// of its expected bytes; the numbers the frames name, in order.
std::vector<int> checkFrames(const std::string& format, const std::vector<CameraRecord>& records, int tolerance) {
    std::vector<int> numbers;
    for (const CameraRecord& record : records) {
        EXPECT_EQ(record.width, kWidth);
        EXPECT_EQ(record.height, kHeight);
        const std::optional<int> number = cameraTestNumber(format, record.bytes, record.stride);
        if (!number) {
            ADD_FAILURE() << "frame " << numbers.size() << " shows no test picture";
            continue;
        }
        // A picture presented, but not as a frame, must never reach a consumer.
        EXPECT_LT(*number, 200) << "a present that was not a frame was sent";
        if (!numbers.empty()) {
            EXPECT_GE(*number, numbers.back()) << "frames out of order";
        }
        EXPECT_EQ(record.seq, static_cast<std::uint64_t>(*number)) << "the header's sequence number";
        const std::vector<std::uint8_t> expected = expectedCameraFrame(format, cameraTestPicture(kWidth, kHeight, *number));
        EXPECT_LE(largestFrameDifference(format, record.bytes, record.stride, expected, kWidth, kHeight), tolerance)
            << "frame of picture " << *number;
        numbers.push_back(*number);
    }
    return numbers;
}

struct FormatCase {
    const char* format;
    int tolerance;  // of any byte against the pictures' definition
};

class CameraConsumers : public ::testing::TestWithParam<FormatCase> {};

// 2 s of frames, paced, after a second on the first: a consumer there from the start gets the
// first (again while it stands), then each, the last picture of the run included, stamped 40 ms
// of stream time apart.
TEST_P(CameraConsumers, ReceiveEveryPresentedFrameInTheirFormatThenTheLastPicture) {
    const FormatCase& c = GetParam();
    const std::string save = scratchDir() + "/frames.rec";
    auto driver = startDriver({"--frames=50", "--pause-after=0", "--pause-seconds=1"});
    auto consumer = startConsumer(c.format, save);
    const ProgramResult drove = driver->finish(30);
    const ProgramResult consumed = consumer->finish(30);
    ASSERT_EQ(drove.exitStatus, 0) << drove.err;
    ASSERT_EQ(consumed.exitStatus, 0) << consumed.err;
    EXPECT_NE(consumed.out.find(std::string("format ") + c.format + " 472x573 64:39\n"), std::string::npos)
        << consumed.out.substr(consumed.out.rfind("format"));

    const std::vector<CameraRecord> records = readCameraRecords(save);
    const std::vector<int> numbers = checkFrames(c.format, records, c.tolerance);
    ASSERT_FALSE(numbers.empty());
    // The consumer came during the pause after frame 0, so it saw every frame from there on.
    std::vector<int> expected;
    for (int k = numbers.front(); k <= 50; ++k) expected.push_back(k);
    EXPECT_LE(numbers.front(), 1);
    EXPECT_EQ(distinctNumbers(numbers), expected);
    for (std::size_t i = 1; i < records.size(); ++i) {
        const double apart = static_cast<double>(records[i].pts - records[i - 1].pts) / 1e6;
        EXPECT_NEAR(apart, 40.0 * (numbers[i] - numbers[i - 1]), 0.1) << "pts of frame " << i;
    }
    const std::optional<CameraSummary> sent = cameraSummary(drove.err);
    ASSERT_TRUE(sent) << drove.err;
    EXPECT_EQ(sent->sent, static_cast<long>(expected.size()));
    EXPECT_EQ(sent->dropped, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, CameraConsumers,
                         ::testing::Values(FormatCase{"BGRx", 0}, FormatCase{"RGBx", 0}, FormatCase{"YUY2", 2}),
                         [](const auto& info) { return std::string(info.param.format); });

// A consumer that comes while the run shows one picture for seconds gets it at once, not at
// the next frame.
TEST(CameraConsumer, ThatComesLateGetsTheCurrentPictureAtOnce) {
    const std::string save = scratchDir() + "/frames.rec";
    auto driver = startDriver({"--frames=12", "--pause-after=9", "--pause-seconds=4"});
    std::this_thread::sleep_for(1s);
    const auto connected = Clock::now();
    const ProgramResult consumed = startConsumer("BGRx", save, {"--frames=1"})->finish(30);
    const double waited = std::chrono::duration<double>(Clock::now() - connected).count();
    ASSERT_EQ(consumed.exitStatus, 0) << consumed.err;
    EXPECT_LT(waited, 2.5) << "the first frame came only when the run went on";
    const std::vector<int> numbers = checkFrames("BGRx", readCameraRecords(save), 0);
    EXPECT_EQ(numbers, std::vector<int>{9});
    EXPECT_EQ(driver->finish(30).exitStatus, 0);
}

// A consumer that stops taking buffers costs frames, counted, never the run's time.
TEST(CameraConsumer, ThatStopsReadingCostsFramesNotTime) {
    const auto started = Clock::now();
    auto driver = startDriver({"--frames=75"});
    auto consumer = startConsumer("BGRx", "", {"--stop-reading-after=5", "--seconds=6"});
    const ProgramResult drove = driver->finish(30);
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    ASSERT_EQ(drove.exitStatus, 0) << drove.err;
    // 3 s of frames: the run kept its pace (the start's connection and the end's wait for the
    // last frame, 1 s at most, besides).
    EXPECT_LT(took, 6.0);
    const std::optional<CameraSummary> sent = cameraSummary(drove.err);
    ASSERT_TRUE(sent) << drove.err;
    EXPECT_GE(sent->dropped, 50) << drove.err;
    EXPECT_LE(sent->sent, 20) << drove.err;
    consumer->signal(SIGTERM);
}

// Two consumers at once both get the frames; consumers come and go during the run.
TEST(CameraConsumer, TwoAtOnceAndOthersComingAndGoing) {
    const std::string dir = scratchDir();
    auto driver = startDriver({"--frames=100"});
    auto first = startConsumer("BGRx", dir + "/first.rec", {"--frames=40"});
    auto second = startConsumer("BGRx", dir + "/second.rec", {"--frames=40"});
    const ProgramResult a = first->finish(30);
    const ProgramResult b = second->finish(30);
    EXPECT_EQ(framesOf(a), 40) << a.err;
    EXPECT_EQ(framesOf(b), 40) << b.err;
    // Both gone: a third comes, and gets frames still.
    const ProgramResult c = startConsumer("BGRx", dir + "/third.rec", {"--frames=10"})->finish(30);
    EXPECT_EQ(framesOf(c), 10) << c.err;
    const ProgramResult drove = driver->finish(30);
    EXPECT_EQ(drove.exitStatus, 0) << drove.err;
    for (const char* name : {"/first.rec", "/second.rec", "/third.rec"}) {
        const std::vector<int> numbers = checkFrames("BGRx", readCameraRecords(dir + name), 0);
        EXPECT_GE(numbers.size(), 10u) << name;
    }
}

// The daemon killed mid-run: one line, and the run goes on at its pace to its end.
TEST(CameraDaemon, KilledMidRunIsOneLineAndTheRunGoesOn) {
    const char* daemon = std::getenv("QUORVIX_TEST_PIPEWIRE_PID");
    ASSERT_NE(daemon, nullptr) << "run under pipewire_session.sh";
    const auto started = Clock::now();
    auto driver = startDriver({"--frames=75"});
    auto consumer = startConsumer("BGRx", "");
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(::kill(std::atoi(daemon), SIGKILL), 0);
    const ProgramResult drove = driver->finish(30);
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_EQ(drove.exitStatus, 0) << drove.err;
    EXPECT_EQ(linesWith(drove.err, "the PipeWire daemon went away"), 1) << drove.err;
    EXPECT_LT(took, 6.0);
    EXPECT_TRUE(cameraSummary(drove.err)) << drove.err;
    consumer->finish(10);
}

// GStreamer's pipewiresrc, as pipelines and applications read cameras, in each format.
class CameraGstreamer : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CameraGstreamer, PipewiresrcReceivesThePresentedFrames) {
    const FormatCase& c = GetParam();
    const std::string file = scratchDir() + "/frames.raw";
    auto driver = startDriver({"--frames=100"});
    const ProgramResult gst = runProgram(
        "/usr/bin/gst-launch-1.0",
        {"-q", "pipewiresrc", "target-object=" + kName, "num-buffers=20", "!",
         std::string("video/x-raw,format=") + c.format + ",width=472,height=573,pixel-aspect-ratio=64/39", "!",
         "filesink", "location=" + file},
        30);
    ASSERT_EQ(gst.exitStatus, 0) << gst.out << gst.err;
    EXPECT_EQ(driver->finish(30).exitStatus, 0);

    const std::size_t stride = static_cast<std::size_t>(kWidth) * (std::string_view(c.format) == "YUY2" ? 2 : 4);
    const std::size_t frameBytes = stride * kHeight;
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 20 * frameBytes);
    std::vector<CameraRecord> records;
    for (std::size_t i = 0; i < 20; ++i) {
        CameraRecord record;
        record.width = kWidth;
        record.height = kHeight;
        record.stride = static_cast<std::int32_t>(stride);
        record.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i * frameBytes),
                            bytes.begin() + static_cast<std::ptrdiff_t>((i + 1) * frameBytes));
        const std::optional<int> number = cameraTestNumber(c.format, record.bytes, record.stride);
        record.seq = number ? static_cast<std::uint64_t>(*number) : 0;
        records.push_back(std::move(record));
    }
    const std::vector<int> numbers = checkFrames(c.format, records, c.tolerance);
    EXPECT_EQ(numbers.size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Formats, CameraGstreamer,
                         ::testing::Values(FormatCase{"BGRx", 0}, FormatCase{"RGBx", 0}, FormatCase{"YUY2", 2}),
                         [](const auto& info) { return std::string(info.param.format); });

}  // namespace
}  // namespace quorvix::test
