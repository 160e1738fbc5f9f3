/*
 * Runs usbOpenDevice on scripted bus lists and checks its result, the handle it hands back and the
 * opens it tried, in order. Within a bus each matching device is opened in turn and the last one
 * decides; the search ends at the first bus whose last match opened. The fake link's call log
 * shows the order.
 */
#include <gtest/gtest.h>

#include "capture/DeviceDiscovery.h"
#include "tests/capture/FakeUsbLink.h"

namespace quorvix::test {
namespace {

constexpr FakeDevice kOpens{};
constexpr FakeDevice kFails{kGrabberVendorId, kGrabberProductId, false};
// Vendor and product must both match. These two would open if tried, so a wrong match shows up as
// an extra open and not as a failure.
constexpr FakeDevice kOtherProduct{kGrabberVendorId, 0x4712, true};
constexpr FakeDevice kOtherVendor{0x0816, kGrabberProductId, true};

using enum UsbOpenResult;

struct DiscoveryCase {
    const char* name;
    std::vector<std::vector<FakeDevice>> busses;
    UsbOpenResult result;
    UsbHandle handle;                 // 1000 + 100 * bus + device when one opened
    std::vector<std::string> opens;   // the opens tried, in order
};

class DeviceDiscovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DeviceDiscovery, OpensTheLastMatchOfTheFirstBusWhoseLastMatchOpens) {
    const DiscoveryCase& c = GetParam();
    FakeUsbLink link;
    link.bus = c.busses;
    UsbHandle handle = -1;
    EXPECT_EQ(usbOpenDevice(link, handle, kGrabberVendorId, kGrabberProductId), c.result);
    EXPECT_EQ(handle, c.result == Opened ? c.handle : -1);  // untouched unless a device was opened
    std::vector<std::string> opens;
    // The log also holds the refresh calls; only the opens are compared with the case's list.
    for (const auto& call : link.calls)
        if (call.rfind("open", 0) == 0) opens.push_back(call);
    EXPECT_EQ(opens, c.opens);
    // The lists are refreshed before they are read.
    ASSERT_GE(link.calls.size(), 2u);
    // Reading the bus list leaves no entry in the log, so this checks that the two refreshes come
    // first, busses before devices.
    EXPECT_EQ(link.calls[0], "findBusses");
    EXPECT_EQ(link.calls[1], "findDevices");
}

// NotOpened means that a match was found but no bus ended with an open one; NoDevice means that
// nothing matched. In NextBusAfterFailedBus, 0.0 opens but 0.1 fails, so bus 0 is given up; on bus
// 1 the other vendor is skipped and 1.1 opens, giving 1000 + 100 + 1 = 1101.
INSTANTIATE_TEST_SUITE_P(
    Busses, DeviceDiscovery,
    ::testing::Values(
        DiscoveryCase{"NoBusses", {}, NoDevice, 0, {}},
        DiscoveryCase{"NoMatch", {{kOtherProduct, kOtherVendor}, {}}, NoDevice, 0, {}},
        DiscoveryCase{"OneDevice", {{kOtherVendor, kOpens}}, Opened, 1001, {"open 0.1"}},
        DiscoveryCase{"OneDeviceThatFails", {{kFails}}, NotOpened, 0, {"open 0.0"}},
        DiscoveryCase{"TwoOnOneBusLastUsed", {{kOpens, kOtherProduct, kOpens}}, Opened, 1002, {"open 0.0", "open 0.2"}},
        DiscoveryCase{"LastMatchOfBusFails", {{kOpens, kFails}}, NotOpened, 0, {"open 0.0", "open 0.1"}},
        DiscoveryCase{"LaterMatchOpensAfterFailure", {{kFails, kOpens}}, Opened, 1001, {"open 0.0", "open 0.1"}},
        DiscoveryCase{"NextBusAfterFailedBus", {{kOpens, kFails}, {kOtherVendor, kOpens}}, Opened, 1101,
                      {"open 0.0", "open 0.1", "open 1.1"}},
        DiscoveryCase{"NextBusAfterEmptyBus", {{}, {kOtherVendor}, {kOpens}}, Opened, 1200, {"open 2.0"}},
        DiscoveryCase{"FirstBusWinsLaterNotOpened", {{kOpens}, {kOpens}}, Opened, 1000, {"open 0.0"}},
        DiscoveryCase{"EveryBusFails", {{kFails}, {kOpens, kFails}}, NotOpened, 0, {"open 0.0", "open 1.0", "open 1.1"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix::test
