// The virtual grabber's stream served by the emulated grabber: the quorvix executable
// decodes it through the real libusb-1.0 stack, to the picture the virtual link gives.
#include <gtest/gtest.h>

#include <string>

#include "sim/Scene.h"
#include "sim/SimOptions.h"
#include "sim/VirtualDevice.h"
#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"
#include "tests/usb/EmulatedGrabber.h"

namespace quorvix {
namespace {

constexpr int kBuffers = 64;  // 4 s of stream, 16 buffers a second

struct Rgb {
    int r, g, b;
};

Rgb rgbAt(const test::Picture& picture, int x, int y) {
    const std::uint32_t p = picture.at(x, y);
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
}

class VirtualStream : public testing::TestWithParam<const char*> {};

TEST_P(VirtualStream, DecodesToTheVirtualLinksPicture) {
    const std::string mode = GetParam();
    const std::string dir = test::scratchDir();
    std::string error;
    std::optional<Scene> scene = loadScene("card", error);
    ASSERT_TRUE(scene) << error;
    VirtualDevice device(SimOptions{}, std::move(*scene));  // outlives the emulation using it

    test::EmulatedGrabber grabber;
    grabber.addDevice(1, 4, test::kGrabberVendor, test::kGrabberProduct, true);
    test::GrabberBehaviour behaviour;
    behaviour.onSettings = [&device](std::span<const std::uint8_t> data) {
        device.control(0x21, 123, 77, 88, data);
    };
    behaviour.produce = [&device](std::span<std::uint8_t> buffer) { device.fillSlots(buffer); };
    behaviour.stallAfter = kBuffers;
    grabber.setBehaviour(behaviour);

    // A timed capture: --duration ends the run on the grabber as on the virtual link, with
    // status 0, before the device has anything more to give.
    const std::string viaUsb = dir + "/usb.png";
    const auto usbRun = test::runQuorvix({mode, "--headless", "--duration=4", "--snapshot=" + viaUsb}, 120.0,
                                         grabber.environment());
    EXPECT_EQ(usbRun.exitStatus, 0) << usbRun.err;
    EXPECT_TRUE(usbRun.out.starts_with("Ok, Device found.\n\n"));
    EXPECT_TRUE(usbRun.out.ends_with("End of stream.\n")) << usbRun.out;
    EXPECT_EQ(usbRun.out.find("Error: "), std::string::npos) << usbRun.out;
    EXPECT_EQ(grabber.log().completedReads, kBuffers);

    // The same device on the virtual link, for as many buffers.
    const std::string viaSim = dir + "/sim.png";
    const auto simRun = test::runQuorvix(
        {mode, "--sim", "--unpaced", "--duration=4", "--headless", "--snapshot=" + viaSim}, 120.0);
    EXPECT_EQ(simRun.exitStatus, 0) << simRun.err;

    const test::Picture usb = test::loadPicture(viaUsb);
    const test::Picture sim = test::loadPicture(viaSim);
    ASSERT_GT(usb.width, 0) << "no snapshot from the run over libusb";
    ASSERT_GT(sim.width, 0) << "no snapshot from the run on the virtual link";
    EXPECT_EQ(test::countDifferences(usb, sim), 0);

    // The card's top quarter is 75 % colour bars: yellow, cyan and blue stand out in the
    // middle of their bars.
    const int y = usb.height / 8;
    const auto barCentre = [&](int bar) { return usb.width * (2 * bar + 1) / 16; };
    const Rgb yellow = rgbAt(usb, barCentre(1), y);
    const Rgb cyan = rgbAt(usb, barCentre(2), y);
    const Rgb blue = rgbAt(usb, barCentre(6), y);
    EXPECT_GT(std::min(yellow.r, yellow.g), yellow.b + 80);
    EXPECT_GT(std::min(cyan.g, cyan.b), cyan.r + 80);
    EXPECT_GT(blue.b, std::max(blue.r, blue.g) + 80);
}

// Mode 0 takes one 8-bit sample per byte, mode 3 two 4-bit samples.
INSTANTIATE_TEST_SUITE_P(Modes, VirtualStream, testing::Values("0", "3"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string("Mode") + info.param;
                         });

}  // namespace
}  // namespace quorvix
