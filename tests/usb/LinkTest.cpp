// The libusb-1.0 link in this process against the emulated grabber.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "capture/LibusbLink.h"
#include "tests/capture/LinkContract.h"
#include "tests/usb/EmulatedGrabber.h"

namespace quorvix {
namespace {

using test::BulkEvent;
using test::EmulatedGrabber;
using test::GrabberBehaviour;
using Clock = std::chrono::steady_clock;

// Drives the link from makeLibusbLink() in this process against a device emulated on the usbdevfs
// side. A test sets up its EmulatedGrabber first, because the behaviour must be fixed before the
// link talks to the device. Where reads are needed, it then builds a Streaming, which takes the
// link from init() to four queued reads. The test reaps and resubmits slots through the link and
// compares the return codes with its expectations, in several tests also with the grabber's own
// log. The grabber is declared before the link, so it outlives the link and can still answer the
// cancellations made while slots are freed.
constexpr std::uint8_t kSettings[24] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,
                                        4, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};

// The link opened on the emulated grabber, settings sent, four reads queued.
struct Streaming {
    std::unique_ptr<UsbLink> link = makeLibusbLink();
    std::vector<std::vector<std::uint8_t>> buffers =
        std::vector<std::vector<std::uint8_t>>(4, std::vector<std::uint8_t>(test::kReadSize));
    std::vector<UsbContext> slots;
    UsbHandle handle = 0;

    Streaming() {
        link->init();
        link->findBusses();
        link->findDevices();
        const auto busses = link->busses();
        if (busses.empty() || busses[0].devices.empty()) {
            ADD_FAILURE() << "the emulated grabber is not on the bus list";
            return;
        }
        const auto opened = link->open(busses[0].devices.back());
        if (!opened) {
            ADD_FAILURE() << "the emulated grabber does not open";
            return;
        }
        handle = *opened;
        link->setConfiguration(handle, 1);
        link->claimInterface(handle, 0);
        EXPECT_EQ(link->controlMsg(handle, 0x21, 123, 77, 88, kSettings, 1000), 24);
        for (auto& buffer : buffers) {
            slots.push_back(link->bulkSetupAsync(handle, 0x83));
            EXPECT_EQ(link->submitAsync(slots.back(), buffer), 0);
        }
    }
    ~Streaming() {
        for (UsbContext slot : slots) link->freeAsync(slot);
    }
};

// Each buffer of the stream starts with its own number.
GrabberBehaviour numberedBuffers() {
    GrabberBehaviour behaviour;
    // The counter lives in the closure and is raised before it is stored: the first completed read
    // starts with 1, the second with 2. As a single byte it would wrap to 0 at the 256th buffer.
    behaviour.produce = [n = std::uint8_t{0}](std::span<std::uint8_t> data) mutable {
        std::fill(data.begin(), data.end(), std::uint8_t{0});
        data[0] = ++n;
    };
    return behaviour;
}

TEST(LibusbLink, StreamsReadsInQueueOrderAndTimesOutWhenTheDeviceStalls) {
    EmulatedGrabber grabber;
    grabber.addDevice(1, 2, test::kGrabberVendor, test::kGrabberProduct, true);
    GrabberBehaviour behaviour = numberedBuffers();
    behaviour.stallAfter = 6;
    grabber.setBehaviour(behaviour);
    Streaming s;
    ASSERT_EQ(s.slots.size(), 4u);

    for (int i = 0; i < 6; ++i) {
        // Reaping goes round the slots in queue order: reads 0 to 5 use slots 0, 1, 2, 3, 0, 1,
        // and read 5 must carry the number 6.
        const std::size_t slot = static_cast<std::size_t>(i % 4);
        ASSERT_EQ(s.link->reapAsync(s.slots[slot], 260), test::kReadSize) << "read " << i;
        EXPECT_EQ(s.buffers[slot][0], i + 1);
        EXPECT_EQ(s.link->submitAsync(s.slots[slot], s.buffers[slot]), 0);
    }
    const auto start = Clock::now();
    // After the sixth read, slot 2 holds the oldest queued read, resubmitted at i = 2. The device
    // completes no seventh read, so the whole 260 ms must pass; the upper bound leaves room for
    // scheduling.
    EXPECT_EQ(s.link->reapAsync(s.slots[2], 260), kUsbErrorTimeout);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(260));
    EXPECT_LT(waited, std::chrono::milliseconds(400));

    // Each read went to the device whole (not split into smaller requests); all four were
    // queued before the first completed.
    const std::vector<BulkEvent> events = grabber.log().bulk;
    ASSERT_GE(events.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(events[i].kind, BulkEvent::Kind::Submit);
    EXPECT_EQ(events[4].kind, BulkEvent::Kind::Complete);
    // Four reads were queued and one has just completed, which leaves 3.
    EXPECT_EQ(events[4].inFlight, 3);
    for (const BulkEvent& e : events) {
        if (e.kind == BulkEvent::Kind::Submit) {
            EXPECT_EQ(e.bytes, test::kReadSize);
        }
    }
    // The log holds one entry per request, so a repeated configuration or claim would fail here as
    // well as a wrong value.
    EXPECT_EQ(grabber.log().configurations, std::vector<int>{1});
    EXPECT_EQ(grabber.log().interfaces, std::vector<int>{0});
}

// A context whose submit the device refused has no read queued either: its reap is refused
// at once instead of waiting out its time-out, and the other queued reads go on.
TEST(LibusbLink, KeepsTheReadLifecycleOfTheLinkContract) {
    EmulatedGrabber grabber;
    grabber.addDevice(1, 2, test::kGrabberVendor, test::kGrabberProduct, true);
    grabber.setBehaviour(numberedBuffers());
    Streaming s;
    ASSERT_EQ(s.slots.size(), 4u);
    ASSERT_EQ(s.link->reapAsync(s.slots[0], 260), test::kReadSize);
    test::expectReadLifecycle(*s.link, s.slots[0], s.buffers[0]);

    const UsbContext noEndpoint = s.link->bulkSetupAsync(s.handle, 0x81);  // the grabber has no IN 1
    EXPECT_LT(s.link->submitAsync(noEndpoint, s.buffers[0]), 0);
    EXPECT_EQ(test::reapAtOnce(*s.link, noEndpoint), std::make_pair(static_cast<int>(kUsbErrorInvalidParam), true));
    s.link->freeAsync(noEndpoint);
    EXPECT_EQ(s.link->reapAsync(s.slots[1], 260), test::kReadSize);
}

// A case alters the third read through one of the two fields and leaves the other at its neutral
// value. For shortBytes that is -1, because 0 is a real case: a read that succeeds with no data.
struct ReapCase {
    const char* name;
    int failStatus;      // urb status of the third read, 0: it completes
    int shortBytes;      // when >= 0, the third read delivers only this many bytes
    int expected;
};

class LibusbLinkReap : public testing::TestWithParam<ReapCase> {};

TEST_P(LibusbLinkReap, ReportsWhatTheThirdReadEndedWith) {
    const ReapCase& c = GetParam();
    EmulatedGrabber grabber;
    grabber.addDevice(1, 2, test::kGrabberVendor, test::kGrabberProduct, true);
    GrabberBehaviour behaviour = numberedBuffers();
    if (c.failStatus != 0) {
        // Indexes count from 0, so 2 is the third read, which sits in slot 2 because nothing is
        // resubmitted here.
        behaviour.failAt = 2;
        behaviour.failStatus = c.failStatus;
    }
    if (c.shortBytes >= 0) {
        behaviour.shortRead = 2;
        behaviour.shortBytes = c.shortBytes;
    }
    grabber.setBehaviour(behaviour);
    Streaming s;
    ASSERT_EQ(s.slots.size(), 4u);
    EXPECT_EQ(s.link->reapAsync(s.slots[0], 260), test::kReadSize);
    EXPECT_EQ(s.link->reapAsync(s.slots[1], 260), test::kReadSize);
    const auto start = Clock::now();
    EXPECT_EQ(s.link->reapAsync(s.slots[2], 260), c.expected);
    // The limit lies below the 260 ms timeout, so a result that arrives only by waiting out the
    // timeout fails.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200)) << "a finished read waits for nothing";
    EXPECT_EQ(s.link->reapAsync(s.slots[3], 260), test::kReadSize) << "the next read is unaffected";
}

// Both ways for a device to vanish, -ENODEV and -ESHUTDOWN, map to the no-device code, while
// stall, protocol error and overflow share the general I/O code. Short and empty reads are
// successes that return their byte count.
INSTANTIATE_TEST_SUITE_P(
    Results, LibusbLinkReap,
    testing::Values(ReapCase{"ShortRead", 0, 1000, 1000},
                    ReapCase{"EmptyRead", 0, 0, 0},
                    ReapCase{"DeviceGone", -ENODEV, -1, kUsbErrorNoDevice},
                    ReapCase{"DeviceShutDown", -ESHUTDOWN, -1, kUsbErrorNoDevice},
                    ReapCase{"Stall", -EPIPE, -1, kUsbErrorIo},
                    ReapCase{"ProtocolError", -EPROTO, -1, kUsbErrorIo},
                    ReapCase{"Overflow", -EOVERFLOW, -1, kUsbErrorIo}),
    [](const testing::TestParamInfo<ReapCase>& info) { return std::string(info.param.name); });

// Freeing a slot cancels its read and returns only once the device has given it back, so
// that the caller may free the buffer.
TEST(LibusbLink, FreeCancelsQueuedReadsAndWaitsUntilEachIsGivenBack) {
    EmulatedGrabber grabber;
    grabber.addDevice(1, 2, test::kGrabberVendor, test::kGrabberProduct, true);
    GrabberBehaviour behaviour = numberedBuffers();
    // One completion finishes the read in slot 0 and leaves those in slots 1 to 3 queued.
    behaviour.stallAfter = 1;
    // Long enough to expose a free that returns early: its timestamp would fall before the device
    // gave the read back.
    behaviour.cancelDelay = std::chrono::milliseconds(80);
    grabber.setBehaviour(behaviour);
    Streaming s;
    ASSERT_EQ(s.slots.size(), 4u);
    ASSERT_EQ(s.link->reapAsync(s.slots[0], 260), test::kReadSize);  // slot 0 now idle

    std::vector<Clock::time_point> freed;
    for (UsbContext slot : s.slots) {
        s.link->freeAsync(slot);
        freed.push_back(Clock::now());
    }
    // The slots are already freed; emptying the list keeps the destructor of Streaming from
    // freeing them again.
    s.slots.clear();

    std::vector<BulkEvent> events = grabber.log().bulk;
    std::vector<std::uint64_t> discarded;
    for (const BulkEvent& e : events) {
        if (e.kind == BulkEvent::Kind::Discard) discarded.push_back(e.urb);
    }
    ASSERT_EQ(discarded.size(), 3u) << "the three queued reads are cancelled, the idle slot is not";
    // Slots are freed in order and slot 0 has nothing to cancel, so discarded[i] belongs to slot i
    // + 1 and is compared with freed[i + 1]. Both times come from the steady clock of this
    // process.
    for (std::size_t i = 0; i < discarded.size(); ++i) {
        auto back = std::find_if(events.begin(), events.end(), [&](const BulkEvent& e) {
            return e.kind == BulkEvent::Kind::ReapCancelled && e.urb == discarded[i];
        });
        ASSERT_NE(back, events.end()) << "cancelled read " << i << " never given back";
        EXPECT_LE(back->time, freed[i + 1]) << "slot " << i + 1 << " freed before its read came back";
    }
}

// The grabber goes with four reads queued: each ends with kUsbErrorNoDevice, the device takes
// no new read, and it leaves the bus list. Let go of (close), its handle is refused; plugged
// in again at a new address, it is listed there, opens and streams.
TEST(LibusbLink, AGrabberThatGoesIsLetGoOfAndOpensAgainWhenBack) {
    EmulatedGrabber grabber;
    grabber.addDevice(1, 2, test::kGrabberVendor, test::kGrabberProduct, true);
    GrabberBehaviour behaviour = numberedBuffers();
    behaviour.stallAfter = 1;  // the other three stay queued
    grabber.setBehaviour(behaviour);
    Streaming s;
    ASSERT_EQ(s.slots.size(), 4u);
    ASSERT_EQ(s.link->reapAsync(s.slots[0], 260), test::kReadSize);
    grabber.unplug();
    EXPECT_EQ(s.link->submitAsync(s.slots[0], s.buffers[0]), kUsbErrorNoDevice);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(s.link->reapAsync(s.slots[i], 260), kUsbErrorNoDevice) << i;
    for (UsbContext slot : s.slots) s.link->freeAsync(slot);
    s.slots.clear();
    s.link->close(s.handle);
    EXPECT_EQ(s.link->setConfiguration(s.handle, 1), kUsbErrorInvalidParam) << "a handle let go of";
    s.link->close(s.handle);  // a second close does nothing
    s.link->findDevices();
    EXPECT_TRUE(s.link->busses().empty() || s.link->busses()[0].devices.empty());

    grabber.setBehaviour(numberedBuffers());
    grabber.plugIn(3);
    s.link->findDevices();
    const auto busses = s.link->busses();
    ASSERT_EQ(busses.size(), 1u);
    ASSERT_EQ(busses[0].devices.size(), 1u);
    EXPECT_EQ(busses[0].devices[0].address, (UsbAddress{1, 3}));
    EXPECT_EQ(busses[0].devices[0].portPath, "2") << "on the port it left";
    const auto handle = s.link->open(busses[0].devices[0]);
    ASSERT_TRUE(handle);
    EXPECT_NE(*handle, s.handle);
    EXPECT_EQ(s.link->controlMsg(*handle, 0x21, 123, 77, 88, kSettings, 1000), 24);
    s.slots.push_back(s.link->bulkSetupAsync(*handle, 0x83));
    ASSERT_EQ(s.link->submitAsync(s.slots[0], s.buffers[0]), 0);
    ASSERT_EQ(s.link->reapAsync(s.slots[0], 260), test::kReadSize);
    EXPECT_EQ(s.buffers[0][0], 1) << "the fresh device's first buffer";
}

// Devices are grouped by bus, each with its descriptor's ids; a device whose node cannot be
// opened is listed but does not open.
TEST(LibusbLink, ListsDevicesByBusAndOpensOnlyThoseThatCanBeOpened) {
    EmulatedGrabber grabber;
    // The same ids appear on both buses, so the two grabbers differ in whether they open, not in
    // how they are listed.
    grabber.addDevice(1, 2, test::kGrabberVendor, test::kGrabberProduct, false, false);
    grabber.addDevice(2, 5, 0x1234, 0x5678, false);
    grabber.addDevice(1, 3, 0x1234, 0x0001, false);
    grabber.addDevice(2, 7, test::kGrabberVendor, test::kGrabberProduct, true);
    auto link = makeLibusbLink();
    link->init();
    link->findBusses();
    link->findDevices();
    const auto busses = link->busses();
    ASSERT_EQ(busses.size(), 2u);
    std::vector<std::vector<std::pair<int, int>>> ids;
    for (const UsbBus& bus : busses) {
        ids.emplace_back();
        for (const UsbDevice& d : bus.devices) ids.back().emplace_back(d.vendorId, d.productId);
        std::sort(ids.back().begin(), ids.back().end());
    }
    // Sorting within and across buses removes any dependence on listing order. Both lists begin
    // with 0815:4711, so the second pair decides: product 0x0001 puts bus 1 first.
    std::sort(ids.begin(), ids.end());
    using Ids = std::vector<std::pair<int, int>>;
    EXPECT_EQ(ids[0], (Ids{{0x0815, 0x4711}, {0x1234, 0x0001}}));
    EXPECT_EQ(ids[1], (Ids{{0x0815, 0x4711}, {0x1234, 0x5678}}));
    // The grabber beside 1234:0001 (bus 1) has no device node; the one beside 1234:5678 is served.
    for (const UsbBus& bus : busses) {
        // Recognises the bus by the grabber's neighbour, since the order of busses() is not
        // assumed.
        const bool servedBus = std::any_of(bus.devices.begin(), bus.devices.end(),
                                           [](const UsbDevice& d) { return d.productId == 0x5678; });
        for (const UsbDevice& d : bus.devices) {
            if (d.vendorId == test::kGrabberVendor) {
                EXPECT_EQ(link->open(d).has_value(), servedBus);
            }
        }
    }
}

// Without usbfs libusb cannot start: the link then has no busses, and nothing else fails.
TEST(LibusbLink, ALibraryThatCannotStartHasNoBusses) {
    // No device is added. The calls below still run in the usual order, to show that they tolerate
    // a failed start.
    EmulatedGrabber empty;
    auto link = makeLibusbLink();
    link->init();
    link->findBusses();
    link->findDevices();
    EXPECT_TRUE(link->busses().empty());
}

}  // namespace
}  // namespace quorvix
