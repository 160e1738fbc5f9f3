// Choosing and waiting for a grabber: --list-devices, --device and --wait against grabbers
// emulated on the buses, through the quorvix executable and libusb-1.0.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/usb/EmulatedGrabber.h"

namespace quorvix {
namespace {

using test::EmulatedGrabber;
using namespace std::chrono_literals;

// In seconds. A program still running after this is killed and reports status -1, so a hang fails
// the test instead of blocking it.
constexpr double kRunTimeout = 60.0;

// The grabber's environment entry points the program at the emulated buses.
test::ProgramResult run(const EmulatedGrabber& grabber, const std::vector<std::string>& args) {
    return test::runQuorvix(args, kRunTimeout, grabber.environment());
}

TEST(ListDevices, PrintsOneLinePerGrabberByBusAndAddress) {
    EmulatedGrabber grabber;
    // Bus 3 is added before bus 1, so the expected output shows that the list is sorted and not in
    // order of arrival. The port equals the address because addDevice() names each device
    // bus-address, such as 1-4.
    grabber.addDevice(3, 9, test::kGrabberVendor, test::kGrabberProduct, false);
    grabber.addDevice(1, 4, test::kGrabberVendor, test::kGrabberProduct, true);
    grabber.addDevice(2, 2, test::kGrabberVendor, 0x4712, false);  // not a grabber
    const test::ProgramResult result = run(grabber, {"--list-devices"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "001:004  port 4  0815:4711\n003:009  port 9  0815:4711\n");
    EXPECT_EQ(result.err, "");
}

TEST(ListDevices, NoneFoundIsStatusOne) {
    EmulatedGrabber grabber;
    grabber.addDevice(2, 2, test::kGrabberVendor, 0x4712, false);
    const test::ProgramResult result = run(grabber, {"--list-devices"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quorvix: no grabber (USB id 0815:4711) found\n");
}

// Two grabbers: the one on bus 1 is listed first but does not answer (its node is a plain
// file); --device picks the one on bus 2 that streams.
TEST(Device, PicksTheGrabberAtThatAddress) {
    EmulatedGrabber grabber;
    grabber.addDevice(1, 3, test::kGrabberVendor, test::kGrabberProduct, false);
    // Only this one is served; a testbed takes a single served device, and addDevice() throws on a
    // second.
    grabber.addDevice(2, 5, test::kGrabberVendor, test::kGrabberProduct, true);
    const test::ProgramResult result = run(grabber, {"0", "--device=2:5", "--headless", "--duration=0.5"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("Ok, Device found.\n\n")) << result.out;
    EXPECT_TRUE(result.out.ends_with("End of stream.\n")) << result.out;
    // The log holds only requests that reached the served device, so one control transfer means
    // that this grabber got the settings, and got them once.
    EXPECT_EQ(grabber.log().controls.size(), 1u) << "the settings went to the chosen grabber";
    EXPECT_GE(grabber.log().completedReads, 8);
}

// The grabber at 1:3 would answer, so the empty control log shows that the program did not fall
// back on it.
TEST(Device, NoGrabberAtThatAddressNamesIt) {
    EmulatedGrabber grabber;
    grabber.addDevice(1, 3, test::kGrabberVendor, test::kGrabberProduct, true);
    const test::ProgramResult result = run(grabber, {"0", "--device=1:4", "--headless"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "Error: usbOpenDevice failed (1).\n");
    EXPECT_EQ(result.err, "quorvix: no grabber (USB id 0815:4711) at 001:004; --list-devices lists those plugged in\n");
    EXPECT_TRUE(grabber.log().controls.empty());
}

// --wait with no grabber plugged in: it is plugged in a second after the wait began, and the
// run streams from it. Both ways of noticing it: hotplug events and looking at the bus again.
struct WaitCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    std::string name;
    std::vector<std::string> env;
};

// Each test runs once per WaitCase, with a new fixture and thus a new, empty testbed every time.
class Wait : public testing::TestWithParam<WaitCase> {
protected:
    // The testbed's environment and the case's own.
    std::vector<std::string> environment() const {
        std::vector<std::string> env = grabber.environment();
        env.insert(env.end(), GetParam().env.begin(), GetParam().env.end());
        return env;
    }

    EmulatedGrabber grabber;
};

TEST_P(Wait, StreamsFromAGrabberPluggedInLater) {
    test::RunningProgram program(test::quorvixExe(), {"0", "--wait", "--headless", "--duration=0.5"}, environment());
    // Plugging in before this message could let the program find the grabber at its first look,
    // and the wait would go untested.
    ASSERT_TRUE(program.waitForOutput("quorvix: waiting for a grabber", kRunTimeout));
    // Gives the program time to wait with nothing there, so that the device really arrives during
    // the wait.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(grabber.log().controls.empty()) << "nothing to talk to yet";
    grabber.addDevice(1, 4, test::kGrabberVendor, test::kGrabberProduct, true);
    const test::ProgramResult result = program.finish(kRunTimeout);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // finish() returns all output since the start, including what waitForOutput() has read. The
    // exact match therefore also shows that the message is printed once, not at each look at the
    // bus.
    EXPECT_EQ(result.err,
              "quorvix: waiting for a grabber (USB id 0815:4711) to be plugged in; Ctrl-C ends the wait\n");
    EXPECT_TRUE(result.out.starts_with("Ok, Device found.\n\n")) << result.out;
    EXPECT_TRUE(result.out.ends_with("End of stream.\n")) << result.out;
    EXPECT_GE(grabber.log().completedReads, 8);
}

TEST_P(Wait, CtrlCEndsTheWaitWithStatus130) {
    test::RunningProgram program(test::quorvixExe(), {"0", "--wait", "--device=1:4", "--headless"}, environment());
    // These are the last words of the message, so the signal is sent only after the program has
    // announced its wait.
    ASSERT_TRUE(program.waitForOutput("Ctrl-C ends the wait", kRunTimeout));
    program.signal(SIGINT);
    const test::ProgramResult result = program.finish(kRunTimeout);
    // 130 is 128 + 2, the shell's convention for SIGINT. A program killed by the signal itself
    // would give -1 here, so this also shows that it caught the signal and exited normally.
    EXPECT_EQ(result.exitStatus, 130) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "quorvix: waiting for a grabber (USB id 0815:4711) at 001:004 to be plugged in; Ctrl-C ends the wait\n");
}

TEST_P(Wait, AGrabberAlreadyThereIsTakenAtOnce) {
    // Added before the program starts, so its first look finds the grabber and the waiting message
    // must not appear.
    grabber.addDevice(1, 4, test::kGrabberVendor, test::kGrabberProduct, true);
    const test::ProgramResult result =
        test::runQuorvix({"0", "--wait", "--headless", "--duration=0.5"}, kRunTimeout, environment());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "") << "no waiting";
    EXPECT_TRUE(result.out.ends_with("End of stream.\n")) << result.out;
}

// Runs the three tests both ways, under names such as
// Ways/Wait.StreamsFromAGrabberPluggedInLater/Polling. The Polling case differs only in one more
// environment variable for the program.
INSTANTIATE_TEST_SUITE_P(Ways, Wait,
                         testing::Values(WaitCase{"Hotplug", {}}, WaitCase{"Polling", {"QUORVIX_NO_HOTPLUG=1"}}),
                         [](const testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvix
