// A grabber that goes during a run (--wait): the quorvix executable against the emulated
// grabber, unplugged through umockdev and plugged in again, with its recording, its video and
// its report looked at across the gap; one that never comes back, ended by Ctrl-C; and the run
// without --wait, which ends as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "capture/StreamFile.h"
#include "capture/Transfer.h"
#include "tests/support/ProgramRun.h"
#include "tests/usb/EmulatedGrabber.h"
#include "tests/usb/FieldStream.h"
#include "tests/video/VideoTestSupport.h"

namespace quorvix {
namespace {

using test::BulkEvent;
using test::EmulatedGrabber;
using test::FieldStream;
using Kind = BulkEvent::Kind;
using namespace std::chrono_literals;

constexpr double kRunTimeout = 60.0;
constexpr int kReadsBeforeUnplug = 16;
constexpr int kBuffers = 48;  // --duration=3
const std::string kWaitLine = "quorvix: the grabber has gone; waiting for it to come back; Ctrl-C ends the wait\n";

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The reports as a replay of the same buffers must print them: the run's output without the
// lines that measure the host (USB_Speed, Time), those of the device found and gone, and the end.
std::string reportOf(const std::string& out) {
    return std::regex_replace(
        out, std::regex(R"((USB_Speed|Time) +=[^\n]*\n|Ok, Device found\.\n\n|Error: usb_reap_async\(-4\)\n|End of stream\.\n)"),
        "");
}

// The run's "quorvix: video FILE: N frames written, M dropped".
std::optional<std::pair<long, long>> videoSummary(const std::string& err) {
    std::smatch match;
    if (!std::regex_search(err, match, std::regex(R"(: (\d+) frames written, (\d+) dropped\n)"))) return std::nullopt;
    return std::pair{std::stol(match[1]), std::stol(match[2])};
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int countOf(const std::vector<BulkEvent>& events, Kind kind, int plug) {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const BulkEvent& e) { return e.kind == kind && e.plug == plug; }));
}

// One grabber on bus 1 at address 4, streaming numbered fields at about 25 buffers a second,
// unplugged once it has completed kReadsBeforeUnplug reads. A plugged-in-again grabber starts
// its fields again at 0, as one that has been off does.
class Replug : public ::testing::Test {
protected:
    Replug() : dir_(test::scratchDir()), recording_(dir_ + "/take.qvx"), video_(dir_ + "/take.mkv") {
        grabber_.addDevice(1, 4, test::kGrabberVendor, test::kGrabberProduct, true);
        grabber_.setBehaviour(behaviour());
    }

    test::GrabberBehaviour behaviour() const {
        test::GrabberBehaviour b = test::fieldStream();
        b.readInterval = 40ms;
        b.cancelDelay = cancelDelay_;
        return b;
    }

    // Starts mode 4 on the grabber, recording and writing a video, with `extra` options.
    std::unique_ptr<test::RunningProgram> start(const std::vector<std::string>& extra,
                                                const std::vector<std::string>& env = {}) {
        std::vector<std::string> args{"4", "--headless", "--record=" + recording_, "--video=" + video_};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> environment = grabber_.environment();
        environment.insert(environment.end(), env.begin(), env.end());
        return std::make_unique<test::RunningProgram>(test::quorvixExe(), args, environment);
    }

    // Once the reads have come, the grabber goes; the next one to come is a fresh device.
    void unplugAfterItsReads() {
        for (int i = 0; i < 3000 && grabber_.log().completedReads < kReadsBeforeUnplug; ++i) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_GE(grabber_.log().completedReads, kReadsBeforeUnplug) << "the grabber never streamed";
        grabber_.unplug();
        grabber_.setBehaviour(behaviour());
    }

    // The recording is whole: its header, then exactly the buffers the device delivered and the
    // run scanned, `first` of them from the first plug-in, the rest from the second.
    void expectRecordingOf(int first, int buffers) const {
        const std::vector<std::uint8_t> bytes = fileBytes(recording_);
        std::string error;
        const auto info = checkStreamHeader(std::span(bytes).first(std::min(bytes.size(), kStreamHeaderBytes)),
                                            bytes.size(), error);
        ASSERT_TRUE(info) << error;
        EXPECT_EQ(info->trailingBytes, 0u);
        ASSERT_EQ(info->buffers, static_cast<std::uint64_t>(buffers));
        FieldStream before;
        FieldStream after;
        std::vector<std::uint8_t> expected(kTransferBytes);
        for (int i = 0; i < buffers; ++i) {
            (i < first ? before : after).fill(expected);
            const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(kStreamHeaderBytes + i * kTransferBytes);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), at)) << "buffer " << i;
        }
    }

    // A replay of the recording scans the same buffers: the same report, and a video with as
    // many frames at the same stream times, the last at the end of the stream.
    void expectReplayedAlike(const test::ProgramResult& live, int buffers) const {
        const std::string replayVideo = dir_ + "/replay.mkv";
        const test::ProgramResult replay =
            test::runQuorvix({"--replay=" + recording_, "--unpaced", "--headless", "--video=" + replayVideo});
        ASSERT_EQ(replay.exitStatus, 0) << replay.err;
        EXPECT_TRUE(replay.out.ends_with("End of stream.\n")) << replay.out;
        EXPECT_EQ(reportOf(live.out), reportOf(replay.out));
        EXPECT_GE(occurrences(replay.out, "\nFrameErrorRate"), static_cast<std::size_t>(buffers / 16));

        const auto summary = videoSummary(live.err);
        ASSERT_TRUE(summary) << live.err;
        EXPECT_EQ(summary->second, 0) << "frames dropped";
        const std::vector<double> times = test::frameTimes(video_);
        EXPECT_EQ(static_cast<long>(times.size()), summary->first);
        EXPECT_EQ(times, test::frameTimes(replayVideo));
        ASSERT_GE(times.size(), 2u);
        // Stream time: the last frame at the end of the stream (or the grid point after the
        // frame before, when that one lies there), and as the gap is no time, no frame longer
        // than the stream's own steps (a field pair now and then spans two grid points).
        EXPECT_NEAR(times.back(), std::max(buffers / 16.0, times[times.size() - 2] + 0.04), 1e-6);
        double longest = 0.0;
        for (std::size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
        EXPECT_LE(longest, 0.08 + 1e-6);
        std::printf("recording: %d buffers; video: %ld frames, %ld dropped, the last at %.2f s, the longest %.2f s; "
                    "%zu reports, as its replay's\n",
                    buffers, summary->first, summary->second, times.back(), longest,
                    occurrences(live.out, "\nFrameErrorRate"));
    }

    std::chrono::milliseconds cancelDelay_{0};
    EmulatedGrabber grabber_;
    std::string dir_;
    std::string recording_;
    std::string video_;
};

// The second plug-in's requests come only once the first one's are all over: none of its reads
// is still queued when the first read of the new handle is.
void expectOldReadsReleasedFirst(const std::vector<BulkEvent>& events) {
    const auto firstNew = std::find_if(events.begin(), events.end(), [](const BulkEvent& e) { return e.plug == 1; });
    ASSERT_NE(firstNew, events.end()) << "nothing queued on the grabber plugged in again";
    ASSERT_NE(firstNew, events.begin());
    EXPECT_EQ(std::prev(firstNew)->inFlight, 0);
    EXPECT_TRUE(std::all_of(events.begin(), firstNew, [](const BulkEvent& e) { return e.plug == 0; }));
    EXPECT_TRUE(std::all_of(firstNew, events.end(), [](const BulkEvent& e) { return e.plug == 1; }));
    EXPECT_EQ(countOf(events, Kind::Submit, 0),
              countOf(events, Kind::Complete, 0) + countOf(events, Kind::ReapGone, 0) +
                  countOf(events, Kind::ReapCancelled, 0));
    EXPECT_EQ(events.back().inFlight, 0) << "every read is given back at the end";
}

struct BackCase {
    std::string name;
    std::vector<std::string> options;  // besides --wait
    std::vector<std::string> env;
    bool beforeItsReads;  // back while the reads of the old handle are still with the device
    int address;          // where it comes back
};

void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

class ReplugBack : public Replug, public ::testing::WithParamInterface<BackCase> {
protected:
    ReplugBack() {
        // The reads the unplug ends come back 60 ms apart (the first well within a reap's
        // time-out), so that a program that let go of the device without releasing them, or
        // queued new reads first, shows in the log.
        cancelDelay_ = 60ms;
        grabber_.setBehaviour(behaviour());
    }
};

TEST_P(ReplugBack, TheRunGoesOnWithTheSameFilesAndReport) {
    const BackCase& c = GetParam();
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--wait", "--duration=3"});
    const auto program = start(options, c.env);
    unplugAfterItsReads();
    std::chrono::steady_clock::time_point pluggedIn;
    if (!c.beforeItsReads) {
        ASSERT_TRUE(program->waitForOutput("waiting for it to come back", kRunTimeout));
        std::this_thread::sleep_for(300ms);
    }
    pluggedIn = std::chrono::steady_clock::now();
    grabber_.plugIn(c.address);
    const test::ProgramResult result = program->finish(kRunTimeout);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // One line for the gap: the wait's; then the video's summary.
    EXPECT_TRUE(result.err.starts_with(kWaitLine)) << result.err;
    EXPECT_EQ(occurrences(result.err, "\n"), 2u) << result.err;
    EXPECT_EQ(occurrences(result.out, "Ok, Device found.\n\n"), 2u) << result.out;
    EXPECT_EQ(occurrences(result.out, "Error: usb_reap_async(-4)\n"), 1u) << result.out;
    EXPECT_TRUE(result.out.ends_with("End of stream.\n")) << result.out;

    const test::GrabberLog log = grabber_.log();
    expectOldReadsReleasedFirst(log.bulk);
    if (c.beforeItsReads) {
        const auto lastOld = std::find_if(log.bulk.rbegin(), log.bulk.rend(), [](const BulkEvent& e) { return e.plug == 0; });
        EXPECT_GT(lastOld->time, pluggedIn) << "the old reads were all reaped before the grabber was back";
    }
    ASSERT_EQ(log.controls.size(), 2u) << "the settings are sent again";
    EXPECT_EQ(log.controls[1].data, log.controls[0].data);

    const int first = countOf(log.bulk, Kind::Complete, 0);
    EXPECT_GE(first, kReadsBeforeUnplug);
    std::printf("%s: %d buffers before the unplug, %d after\n", c.name.c_str(), first, kBuffers - first);
    expectRecordingOf(first, kBuffers);
    expectReplayedAlike(result, kBuffers);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ReplugBack,
    ::testing::Values(BackCase{"HotplugAfterItsReads", {}, {}, false, 5},
                      BackCase{"PollingAfterItsReads", {}, {"QUORVIX_NO_HOTPLUG=1"}, false, 5},
                      BackCase{"BeforeItsReadsAreReaped", {}, {}, true, 4},
                      // A replug gives a new address: --device's grabber is found on its port.
                      BackCase{"DeviceOnItsPortAtANewAddress", {"--device=1:4"}, {}, false, 7}),
    [](const ::testing::TestParamInfo<BackCase>& info) { return info.param.name; });

// It never comes back: Ctrl-C ends the wait with status 130, and the recording and the video
// hold everything up to the unplug.
TEST_F(Replug, CtrlCDuringTheWaitEndsTheRunWithItsFilesWhole) {
    const auto program = start({"--wait"});
    unplugAfterItsReads();
    ASSERT_TRUE(program->waitForOutput("waiting for it to come back", kRunTimeout));
    program->signal(SIGINT);
    const test::ProgramResult result = program->finish(kRunTimeout);

    EXPECT_EQ(result.exitStatus, 130) << result.err;
    EXPECT_EQ(occurrences(result.err, kWaitLine), 1u) << result.err;
    EXPECT_TRUE(result.out.ends_with("Error: usb_reap_async(-4)\n")) << result.out;
    const test::GrabberLog log = grabber_.log();
    EXPECT_EQ(log.bulk.back().inFlight, 0);
    const int first = countOf(log.bulk, Kind::Complete, 0);
    expectRecordingOf(first, first);
    expectReplayedAlike(result, first);
}

// Without --wait a grabber that goes ends the run, as any failed read does.
TEST_F(Replug, WithoutWaitTheRunEndsWithStatus1) {
    const auto program = start({});
    unplugAfterItsReads();
    const test::ProgramResult result = program->finish(kRunTimeout);

    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.err.find("waiting"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.ends_with("Error: usb_reap_async(-4)\n")) << result.out;
    EXPECT_EQ(grabber_.log().bulk.back().inFlight, 0);
    const int first = countOf(grabber_.log().bulk, Kind::Complete, 0);
    expectRecordingOf(first, first);
}

}  // namespace
}  // namespace quorvix
