// The virtual grabber behind the USB link: identity, reads in order, the reap's time-out,
// stall, unplug and replug, short read, real-time pacing and overruns when no read is queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sim/VirtualGrabber.h"
#include "tests/capture/LinkContract.h"
#include "tests/sim/SimStream.h"

namespace quorvix {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReadBytes = 65536;

std::unique_ptr<UsbLink> makeLink(const SimOptions& options, bool unpaced) {
    std::string error;
    return makeVirtualGrabber(options, unpaced, error);
}

struct LinkUnderTest {
    std::unique_ptr<UsbLink> link;
    UsbHandle handle = 0;
    std::vector<UsbContext> contexts;
    std::vector<std::vector<std::uint8_t>> buffers;

    LinkUnderTest(const SimOptions& options, bool unpaced, int reads = 4)
        : LinkUnderTest(makeLink(options, unpaced), reads) {}
    // The device of `made` opened, and `reads` contexts on it.
    explicit LinkUnderTest(std::unique_ptr<UsbLink> made, int reads = 4) : link(std::move(made)) {
        const auto busses = link->busses();
        handle = *link->open(busses.at(0).devices.at(0));
        for (int i = 0; i < reads; ++i) {
            contexts.push_back(link->bulkSetupAsync(handle, 0x83));
            buffers.emplace_back(kReadBytes);
        }
    }
    int control() {
        const auto settings = test::settingsFor(0);
        return link->controlMsg(handle, 0x21, 123, 77, 88, settings, 1000);
    }
    int submit(std::size_t i) { return link->submitAsync(contexts[i], buffers[i]); }
    int reap(std::size_t i, int timeoutMs = 260) { return link->reapAsync(contexts[i], timeoutMs); }
    void submitAll() {
        for (std::size_t i = 0; i < contexts.size(); ++i) ASSERT_EQ(submit(i), 0);
    }
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(VirtualLink, OneDeviceWithTheGrabbersIds) {
    std::string error;
    auto link = makeVirtualGrabber(SimOptions{}, true, error);
    ASSERT_TRUE(link);
    const auto busses = link->busses();
    ASSERT_EQ(busses.size(), 1u);
    ASSERT_EQ(busses[0].devices.size(), 1u);
    EXPECT_EQ(busses[0].devices[0].vendorId, 0x0815);
    EXPECT_EQ(busses[0].devices[0].productId, 0x4711);
    EXPECT_TRUE(link->open(busses[0].devices[0]));
}

TEST(VirtualLink, UnreadableImageIsRefused) {
    SimOptions options;
    options.scene = "/nonexistent/scene.png";
    std::string error;
    EXPECT_FALSE(makeVirtualGrabber(options, true, error));
    EXPECT_NE(error.find("/nonexistent/scene.png"), std::string::npos);
}

TEST(VirtualLink, NothingBeforeTheSettingsThenReadsInOrder) {
    LinkUnderTest t(SimOptions{}, true);
    t.submitAll();
    const auto start = Clock::now();
    EXPECT_EQ(t.reap(0, 40), kUsbErrorTimeout);
    EXPECT_GE(secondsSince(start), 0.04);
    EXPECT_LT(t.link->controlMsg(t.handle, 0x21, 123, 77, 89, test::settingsFor(0), 1000), 0);
    EXPECT_EQ(t.control(), 24);
    for (int pass = 0; pass < 3; ++pass)
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(t.reap(i), kReadBytes);
            if (pass == 0 && i == 0) {
                EXPECT_EQ(t.buffers[0][0], 0x03);  // the stream opens with a field start
            }
            ASSERT_EQ(t.submit(i), 0);
        }
}

TEST(VirtualLink, KeepsTheReadLifecycleOfTheLinkContract) {
    LinkUnderTest t(SimOptions{}, true, 1);
    ASSERT_EQ(t.control(), 24);
    test::expectReadLifecycle(*t.link, t.contexts[0], t.buffers[0]);
    EXPECT_FALSE(t.link->open(UsbDevice{0x0815, 0x4711, 1, {}, {}}));  // not a device of its bus
}

TEST(VirtualLink, StallTimesOutAfterTheReapsWait) {
    SimOptions options;
    options.stall = 0.25;  // slot 4096: four whole reads
    LinkUnderTest t(options, true);
    t.submitAll();
    ASSERT_EQ(t.control(), 24);
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(t.reap(i), kReadBytes);
        ASSERT_EQ(t.submit(i), 0);
    }
    const auto start = Clock::now();
    EXPECT_EQ(t.reap(0, 60), kUsbErrorTimeout);
    EXPECT_GE(secondsSince(start), 0.06);
}

TEST(VirtualLink, UnplugFailsAtOnceAndTheDeviceIsGone) {
    SimOptions options;
    options.unplug = 0.125;  // slot 2048
    LinkUnderTest t(options, true);
    t.submitAll();
    ASSERT_EQ(t.control(), 24);
    ASSERT_EQ(t.reap(0), kReadBytes);
    ASSERT_EQ(t.reap(1), kReadBytes);
    const auto start = Clock::now();
    EXPECT_EQ(t.reap(2), kUsbErrorNoDevice);
    EXPECT_LT(secondsSince(start), 0.1);
    EXPECT_EQ(t.submit(0), kUsbErrorNoDevice);
    // A submit checks its context before the device, as every link does.
    EXPECT_EQ(t.submit(3), kUsbErrorBusy) << "read 3 is over but not reaped";
    EXPECT_EQ(t.reap(3), kUsbErrorNoDevice);
    t.link->freeAsync(t.contexts[1]);
    EXPECT_EQ(t.submit(1), kUsbErrorInvalidParam);
    EXPECT_TRUE(t.link->busses().at(0).devices.empty());
}

// replug=0.2: a fresh device is back on the bus 0.2 s after the unplug, waiting for its
// settings, and streams from field 0 again; the stall, at 0.25 s of stream time, comes after
// the two reads' worth of stream it has left.
TEST(VirtualLink, ReplugBringsAFreshDeviceBackAfterItsTimeAway) {
    SimOptions options;
    options.unplug = 0.125;  // slot 2048
    options.replug = 0.2;
    options.stall = 0.25;
    LinkUnderTest t(options, true);
    t.submitAll();
    ASSERT_EQ(t.control(), 24);
    ASSERT_EQ(t.reap(0), kReadBytes);
    ASSERT_EQ(t.reap(1), kReadBytes);
    ASSERT_EQ(t.reap(2), kUsbErrorNoDevice);
    const auto unplugged = Clock::now();
    EXPECT_TRUE(t.link->busses().at(0).devices.empty());
    for (const UsbContext context : t.contexts) t.link->freeAsync(context);
    t.link->close(t.handle);
    while (t.link->busses().at(0).devices.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(secondsSince(unplugged), 0.2);
    EXPECT_LT(secondsSince(unplugged), 1.0);

    LinkUnderTest back(std::move(t.link));
    back.submitAll();
    EXPECT_EQ(back.reap(0, 40), kUsbErrorTimeout) << "nothing before its settings";
    ASSERT_EQ(back.control(), 24);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(back.reap(i), kReadBytes);
        if (i == 0) {
            EXPECT_EQ(back.buffers[0][0], 0x03);
            EXPECT_EQ(back.buffers[0][8], 0) << "field 0 again";
        }
    }
    EXPECT_EQ(back.reap(2, 60), kUsbErrorTimeout) << "the stall";
}

TEST(VirtualLink, ShortReadThenTheStreamGoesOn) {
    SimOptions options;
    options.shortRead = 0.1;  // slot 1639, in the second read
    LinkUnderTest t(options, true);
    t.submitAll();
    ASSERT_EQ(t.control(), 24);
    EXPECT_EQ(t.reap(0), kReadBytes);
    EXPECT_EQ(t.reap(1), (1639 - 1024) * 64);
    EXPECT_EQ(t.reap(2), kReadBytes);
}

TEST(VirtualLink, PacedSixteenReadsASecond) {
    LinkUnderTest t(SimOptions{}, false);
    t.submitAll();
    ASSERT_EQ(t.control(), 24);
    const auto start = Clock::now();
    for (std::size_t n = 0; n < 8; ++n) {
        ASSERT_EQ(t.reap(n % 4), kReadBytes);
        ASSERT_EQ(t.submit(n % 4), 0);
    }
    // The eighth read completes when its last slot (8191) is due: 0.5 s.
    EXPECT_NEAR(secondsSince(start), 0.5, 0.1);
}

TEST(VirtualLink, PacedHostWithoutAQueuedReadLosesLines) {
    LinkUnderTest t(SimOptions{}, false, 8);
    ASSERT_EQ(t.control(), 24);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // about 6250 lines, 4096 fit
    t.submitAll();
    std::int32_t overruns = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        ASSERT_EQ(t.reap(i), kReadBytes);
        for (std::size_t at = 0; at < kReadBytes; at += 64) {
            const std::uint8_t* p = t.buffers[i].data() + at;
            if ((p[0] & 3) == 3) overruns = std::max(overruns, static_cast<std::int32_t>(p[16] | p[17] << 8));
        }
    }
    EXPECT_GT(overruns, 1500);
}

// The overrun aid acts out its half second at once: paced, every reap completes within the
// usual 260 ms, and the stream is the unpaced one byte for byte. Of the 7812 or 7813 lines
// of the half second the FIFO keeps 4096, the rest are lost and counted in overrunCount; the
// reads that follow carry the FIFO's packets and no idle ones.
TEST(VirtualLink, OverrunAidLosesHalfASecondOfLinesWithoutMakingTheHostWait) {
    SimOptions options;
    options.overrun = 0.25;  // slot 4096: right after the fourth read
    std::vector<std::vector<std::uint8_t>> streams;
    for (const bool unpaced : {true, false}) {
        SCOPED_TRACE(unpaced ? "unpaced" : "paced");
        LinkUnderTest t(options, unpaced);
        t.submitAll();
        ASSERT_EQ(t.control(), 24);
        std::vector<std::uint8_t> stream;
        for (std::size_t n = 0; n < 16; ++n) {
            ASSERT_EQ(t.reap(n % 4), kReadBytes) << "read " << n;
            stream.insert(stream.end(), t.buffers[n % 4].begin(), t.buffers[n % 4].end());
            ASSERT_EQ(t.submit(n % 4), 0);
        }
        streams.push_back(std::move(stream));
    }
    ASSERT_EQ(streams[0].size(), streams[1].size());
    EXPECT_TRUE(streams[0] == streams[1]);

    const std::vector<std::uint8_t>& stream = streams[1];
    std::int32_t overruns = 0;
    std::size_t idleAfter = 0;
    std::size_t idleBefore = 0;
    for (std::size_t at = 0; at < stream.size(); at += 64) {
        const std::uint8_t* p = stream.data() + at;
        const bool idle = std::all_of(p, p + 64, [](std::uint8_t b) { return b == 0; });
        (at < 4096 * 64 ? idleBefore : idleAfter) += idle ? 1 : 0;
        if ((p[0] & 3) == 3) overruns = static_cast<std::int32_t>(p[16] | p[17] << 8);
    }
    EXPECT_GT(idleBefore, 0u);
    EXPECT_EQ(idleAfter, 0u);
    EXPECT_GE(overruns, 7812 - 4096);
    EXPECT_LE(overruns, 7813 - 4096 + 2);  // the FIFO held a packet or two when the window began
}

}  // namespace
}  // namespace quorvix
