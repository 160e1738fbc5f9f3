// The unchanged quorvix executable against the emulated grabber, through libusb-1.0.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/usb/EmulatedGrabber.h"
#include "tests/usb/FieldStream.h"

namespace quorvix {
namespace {

using test::BulkEvent;
using test::EmulatedGrabber;
using test::FieldStream;
using test::fieldStream;
using test::GrabberBehaviour;
using Kind = BulkEvent::Kind;
using namespace std::chrono_literals;

constexpr double kRunTimeout = 60.0;

// One grabber on bus 1, served by the emulation.
struct Bench {
    EmulatedGrabber grabber;
    Bench() { grabber.addDevice(1, 4, test::kGrabberVendor, test::kGrabberProduct, true); }

    // Every request the program made is in the grabber's log once it has exited: each
    // ioctl waits for the emulation's answer, which is logged first.
    test::ProgramResult run(std::vector<std::string> args) {
        args.push_back("--headless");
        return test::runQuorvix(args, kRunTimeout, grabber.environment());
    }
};

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (line.starts_with(prefix)) lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int count(const std::vector<BulkEvent>& events, Kind kind) {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const BulkEvent& e) { return e.kind == kind; }));
}

struct SettingsCase {
    const char* mode;
    std::array<std::uint8_t, 24> bytes;
};

class ProgramSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(ProgramSettings, SendsTheSettingsTransferOnConfiguration1Interface0) {
    Bench bench;
    GrabberBehaviour behaviour = fieldStream();
    behaviour.stallAfter = 2;
    bench.grabber.setBehaviour(behaviour);
    const test::ProgramResult result = bench.run({GetParam().mode});

    EXPECT_EQ(result.exitStatus, 1) << "the stall ends the run: " << result.err;
    EXPECT_TRUE(result.out.starts_with("Ok, Device found.\n\n")) << result.out;
    EXPECT_EQ(bench.grabber.log().configurations, std::vector<int>{1});
    EXPECT_EQ(bench.grabber.log().interfaces, std::vector<int>{0});
    const auto controls = bench.grabber.log().controls;
    ASSERT_EQ(controls.size(), 1u);
    const std::array<std::uint8_t, 8> setup = {0x21, 0x7b, 0x4d, 0x00, 0x58, 0x00, 0x18, 0x00};
    EXPECT_EQ(controls[0].setup, setup);
    const auto& expected = GetParam().bytes;
    EXPECT_EQ(controls[0].data, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ProgramSettings,
    testing::Values(SettingsCase{"0", {0x01, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0, 0,
                                       0xf8, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0}},
                    SettingsCase{"6", {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0xf8, 0xff, 0xff, 0xff, 0x06, 0, 0, 0, 0x0f, 0, 0, 0}}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return std::string("Mode") + info.param.mode; });

// 40 buffers stream, then the device stops completing reads: the run goes on with four
// reads queued, scans the buffers in the order they came, ends 260 ms after the device
// stalled, and gives every queued read back before the device is let go.
TEST(Program, StreamsUntilTheDeviceStallsThenCancelsEveryQueuedRead) {
    Bench bench;
    GrabberBehaviour behaviour = fieldStream();
    behaviour.stallAfter = 40;
    behaviour.cancelDelay = 30ms;
    bench.grabber.setBehaviour(behaviour);
    const test::ProgramResult result = bench.run({"0"});

    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_TRUE(result.out.starts_with("Ok, Device found.\n\n")) << result.out;
    EXPECT_TRUE(endsWith(result.out, "Error: usb_reap_async(-7)\n")) << result.out;

    // Reports follow buffers 1, 17 and 33. In stream order the fields all hold 313 or 312
    // lines, so only the first report (the start of the stream) counts a frame error, and
    // each report shows the status of the last field start before it.
    const auto frameLines = linesStartingWith(result.out, "FrameErrorRate =");
    ASSERT_EQ(frameLines.size(), 3u) << result.out;
    EXPECT_EQ(frameLines[1], "FrameErrorRate =     0 Frames/s ");
    EXPECT_EQ(frameLines[2], "FrameErrorRate =     0 Frames/s ");
    FieldStream replica;
    std::vector<std::uint8_t> buffer(test::kReadSize);
    std::vector<std::string> expected;
    for (int b = 1; b <= 33; ++b) {
        replica.fill(buffer);
        if (b == 1 || b == 17 || b == 33) {
            char line[64];
            std::snprintf(line, sizeof line, "HSync_Min      =%6i mV", 5 * replica.lastFieldStart() * 3300 / 4096);
            expected.emplace_back(line);
        }
    }
    EXPECT_EQ(linesStartingWith(result.out, "HSync_Min      ="), expected);
    const auto idleLines = linesStartingWith(result.out, "USB_Idle       =");
    ASSERT_EQ(idleLines.size(), 3u);
    EXPECT_EQ(idleLines[1], "USB_Idle       =  1.56 %") << "64 idle packets in each of 16 buffers";

    const std::vector<BulkEvent> events = bench.grabber.log().bulk;
    ASSERT_GE(events.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(events[i].kind, Kind::Submit) << "all four queued first";
    int most = 0;
    for (const BulkEvent& e : events) {
        most = std::max(most, e.inFlight);
        if (e.kind == Kind::Submit) {
            EXPECT_EQ(e.bytes, test::kReadSize);
        }
    }
    EXPECT_EQ(most, 4);
    EXPECT_EQ(count(events, Kind::Complete), 40);
    EXPECT_EQ(count(events, Kind::Submit), 44) << "every buffer is queued again after its scan";

    // After the stall: each of the four reads is cancelled and given back before the next
    // slot is released (so before its buffer is freed), all before the program ends.
    const auto firstDiscard = std::find_if(events.begin(), events.end(),
                                           [](const BulkEvent& e) { return e.kind == Kind::Discard; });
    ASSERT_NE(firstDiscard, events.end());
    const auto lastComplete = std::find_if(events.rbegin(), events.rend(),
                                           [](const BulkEvent& e) { return e.kind == Kind::Complete; });
    const auto quiet = firstDiscard->time - lastComplete->time;
    EXPECT_GE(quiet, 260ms);
    EXPECT_LT(quiet, 700ms);
    const std::vector<BulkEvent> tail(firstDiscard, events.end());
    ASSERT_EQ(tail.size(), 8u);
    for (std::size_t i = 0; i < 8; i += 2) {
        EXPECT_EQ(tail[i].kind, Kind::Discard);
        EXPECT_EQ(tail[i + 1].kind, Kind::ReapCancelled);
        EXPECT_EQ(tail[i + 1].urb, tail[i].urb);
    }
}

TEST(Program, AShortReadEndsTheRunWithItsByteCount) {
    Bench bench;
    GrabberBehaviour behaviour = fieldStream();
    behaviour.shortRead = 5;
    behaviour.shortBytes = 1000;
    behaviour.stallAfter = 6;  // the three reads queued behind it stay with the device
    bench.grabber.setBehaviour(behaviour);
    const test::ProgramResult result = bench.run({"0"});

    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_TRUE(endsWith(result.out, "Error: usb_reap_async(1000)\n")) << result.out;
    const std::vector<BulkEvent> events = bench.grabber.log().bulk;
    EXPECT_EQ(count(events, Kind::Submit), 4 + 5) << "the short buffer is not queued again";
    EXPECT_EQ(count(events, Kind::Discard), 3);
    EXPECT_EQ(count(events, Kind::ReapCancelled), 3);
}

// The node cannot be opened (a folder stands in its place): libusb's reason follows the code.
TEST(Program, AGrabberThatCannotBeOpenedIsReportedWithCode2AndLibusbsReason) {
    EmulatedGrabber grabber;
    grabber.addDevice(1, 4, test::kGrabberVendor, test::kGrabberProduct, false, false);
    const test::ProgramResult result = test::runQuorvix({"0", "--headless"}, kRunTimeout, grabber.environment());
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.out, "Error: usbOpenDevice failed (2).\n");
    EXPECT_NE(result.err.find("quorvix: the grabber cannot be opened: Input/Output Error\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("udev"), std::string::npos) << "not a permission error: " << result.err;
}

TEST(Program, OtherDevicesAreNotTheGrabber) {
    EmulatedGrabber grabber;
    grabber.addDevice(1, 4, 0x0815, 0x4712, true);
    const test::ProgramResult result = test::runQuorvix({"0", "--headless"}, kRunTimeout, grabber.environment());
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.out, "Error: usbOpenDevice failed (1).\n");
    EXPECT_NE(result.err.find("0815:4711"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--sim"), std::string::npos) << result.err;
    EXPECT_TRUE(grabber.log().controls.empty());
}

// How a run on the grabber ends, and the exit status that tells it.
struct EndCase {
    std::string name;
    std::optional<int> failStatus;  // the fourth read ends with this urb status (-errno)
    std::vector<std::string> args;
    int status;
    std::string lastLine;
};

class RunEnd : public testing::TestWithParam<EndCase> {};

TEST_P(RunEnd, EndsWithTheStatusOfWhatEndedIt) {
    Bench bench;
    GrabberBehaviour behaviour = fieldStream();
    if (GetParam().failStatus) {
        behaviour.failAt = 3;
        behaviour.failStatus = *GetParam().failStatus;
    }
    bench.grabber.setBehaviour(behaviour);
    std::vector<std::string> args{"0"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const test::ProgramResult result = bench.run(args);

    EXPECT_EQ(result.exitStatus, GetParam().status) << result.err;
    EXPECT_TRUE(result.out.starts_with("Ok, Device found.\n\n")) << result.out;
    EXPECT_TRUE(endsWith(result.out, GetParam().lastLine)) << result.out;
    const std::vector<BulkEvent> events = bench.grabber.log().bulk;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().inFlight, 0) << "every queued read is given back";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEnd,
    testing::Values(EndCase{"Unplugged", -ENODEV, {}, 1, "Error: usb_reap_async(-4)\n"},
                    EndCase{"LineFault", -EPROTO, {}, 1, "Error: usb_reap_async(-1)\n"},
                    // 8 buffers: half a second of stream time.
                    EndCase{"Duration", std::nullopt, {"--duration=0.5"}, 0, "End of stream.\n"}),
    [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// A signal in the middle of a run ends it as Esc does: every queued read cancelled and given
// back, then the status 128+N.
class EndSignal : public testing::TestWithParam<int> {};

TEST_P(EndSignal, EndsTheRunWithEveryReadGivenBackAndStatus128PlusN) {
    Bench bench;
    GrabberBehaviour behaviour = fieldStream();
    behaviour.cancelDelay = 30ms;
    bench.grabber.setBehaviour(behaviour);
    test::RunningProgram program(test::quorvixExe(), {"0", "--headless"}, bench.grabber.environment());
    ASSERT_TRUE(program.waitForOutput("Ok, Device found.", kRunTimeout));
    for (int i = 0; i < 200 && bench.grabber.log().completedReads < 20; ++i) std::this_thread::sleep_for(10ms);
    program.signal(GetParam());
    const test::ProgramResult result = program.finish(kRunTimeout);

    EXPECT_EQ(result.exitStatus, 128 + GetParam()) << result.err;
    EXPECT_EQ(result.out.find("Error: "), std::string::npos) << result.out;
    const std::vector<BulkEvent> events = bench.grabber.log().bulk;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().inFlight, 0);
    EXPECT_EQ(count(events, Kind::Discard), count(events, Kind::ReapCancelled));
    EXPECT_EQ(count(events, Kind::Submit), count(events, Kind::Complete) + count(events, Kind::ReapCancelled));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace quorvix
