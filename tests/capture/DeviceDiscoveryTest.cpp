/*
 * Runs usbOpenDevice against a scripted bus list and checks its result code, the handle it leaves
 * and the opens it tried. Each case is a row of busses; the fake link logs the calls, and the test
 * picks the opens out of that log. Result 0 means a device was opened, 1 that nothing matched, 2
 * that there were matches but no bus ended on one that opened.
 */
#include <gtest/gtest.h>

#include "capture/DeviceDiscovery.h"
#include "tests/capture/FakeUsbLink.h"

namespace quorvix::test {
namespace {

constexpr FakeDevice kOpens{};
constexpr FakeDevice kFails{kGrabberVendorId, kGrabberProductId, false};
// This device and the next share one id with the grabber, so comparing only the vendor or only the
// product would wrongly open one of them.
constexpr FakeDevice kOtherProduct{kGrabberVendorId, 0x4712, true};
constexpr FakeDevice kOtherVendor{0x0816, kGrabberProductId, true};

struct DiscoveryCase {
    const char* name;
    std::vector<std::vector<FakeDevice>> busses;
    int result;
    UsbHandle handle;                 // 1000 + 100 * bus + device when result is 0
    std::vector<std::string> opens;   // the opens tried, in order
};

class DeviceDiscovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DeviceDiscovery, OpensTheLastMatchOfTheFirstBusWhoseLastMatchOpens) {
    const DiscoveryCase& c = GetParam();
    FakeUsbLink link;
    link.bus = c.busses;
    // The fake's handles start at 1000, so -1 can only mean that the handle was not written.
    UsbHandle handle = -1;
    EXPECT_EQ(usbOpenDevice(link, handle, kGrabberVendorId, kGrabberProductId), c.result);
    EXPECT_EQ(handle, c.result == 0 ? c.handle : -1);  // untouched unless a device was opened
    std::vector<std::string> opens;
    for (const auto& call : link.calls)
        if (call.rfind("open", 0) == 0) opens.push_back(call);
    EXPECT_EQ(opens, c.opens);
    // The lists are refreshed before they are read.
    ASSERT_GE(link.calls.size(), 2u);
    EXPECT_EQ(link.calls[0], "findBusses");
    EXPECT_EQ(link.calls[1], "findDevices");
}

INSTANTIATE_TEST_SUITE_P(
    Busses, DeviceDiscovery,
    ::testing::Values(
        DiscoveryCase{"NoBusses", {}, 1, 0, {}},
        DiscoveryCase{"NoMatch", {{kOtherProduct, kOtherVendor}, {}}, 1, 0, {}},
        DiscoveryCase{"OneDevice", {{kOtherVendor, kOpens}}, 0, 1001, {"open 0.1"}},
        DiscoveryCase{"OneDeviceThatFails", {{kFails}}, 2, 0, {"open 0.0"}},
        DiscoveryCase{"TwoOnOneBusLastUsed", {{kOpens, kOtherProduct, kOpens}}, 0, 1002, {"open 0.0", "open 0.2"}},
        DiscoveryCase{"LastMatchOfBusFails", {{kOpens, kFails}}, 2, 0, {"open 0.0", "open 0.1"}},
        DiscoveryCase{"LaterMatchOpensAfterFailure", {{kFails, kOpens}}, 0, 1001, {"open 0.0", "open 0.1"}},
        DiscoveryCase{"NextBusAfterFailedBus", {{kOpens, kFails}, {kOtherVendor, kOpens}}, 0, 1101,
                      {"open 0.0", "open 0.1", "open 1.1"}},
        DiscoveryCase{"NextBusAfterEmptyBus", {{}, {kOtherVendor}, {kOpens}}, 0, 1200, {"open 2.0"}},
        DiscoveryCase{"FirstBusWinsLaterNotOpened", {{kOpens}, {kOpens}}, 0, 1000, {"open 0.0"}},
        DiscoveryCase{"EveryBusFails", {{kFails}, {kOpens, kFails}}, 2, 0, {"open 0.0", "open 1.0", "open 1.1"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix::test
