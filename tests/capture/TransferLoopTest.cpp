// The transfer loop's set-up, its order of reaps and submits, the reports, stream time and
// the record hook. How each run ends is in LoopEndTest.cpp.
#include <gtest/gtest.h>

#include "capture/TransferLoop.h"
#include "tests/capture/LoopFixture.h"
#include "tests/capture/PacketBuffers.h"

namespace quorvix::test {
namespace {

TEST_F(Loop, SetUpOpensSendsTheSettingsAndQueuesFourReads) {
    CaptureSettings settings;
    settings.mode = 6;
    settings.secondSetOffset = 15;
    ASSERT_EQ(loop.start(settings.bytes()), StartResult::Streaming);
    EXPECT_EQ(out.text(), "Ok, Device found.\n\n");
    const std::vector<std::string> expected = {
        "init",           "findBusses",         "findDevices",       "open 0.0",           "configuration 1000 1",
        "claim 1000 0",   "control 1000 33 123 77 88 24 1000",       "setup 1000 131",     "submit 0 65536",
        "setup 1000 131", "submit 1 65536",     "setup 1000 131",    "submit 2 65536",     "setup 1000 131",
        "submit 3 65536"};
    // Comparing the whole log fixes the order too: the settings go out after the claim and before
    // the first read is set up.
    EXPECT_EQ(link.calls, expected);
    const auto bytes = settings.bytes();
    EXPECT_EQ(link.controlData, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

TEST_F(Loop, NoDeviceOrUnopenableDevicePrintsTheCodeAndTouchesNothingElse) {
    struct Case {
        std::vector<std::vector<FakeDevice>> busses;
        StartResult result;
        const char* message;
    };
    for (const Case& c :
         {Case{{}, StartResult::NoDevice, "Error: usbOpenDevice failed (1).\n"},
          Case{{{FakeDevice{kGrabberVendorId, kGrabberProductId, false}}}, StartResult::NotOpened,
               "Error: usbOpenDevice failed (2).\n"}}) {
        const std::string message = c.message;
        // The fixture's link has a device that opens, so each case needs its own. Both outputs of
        // the loop share one console, so the text is found whichever of them it takes.
        FakeUsbLink none;
        none.bus = c.busses;
        CapturedConsole console;
        TransferLoop failed(none, console.console(), console.console());
        EXPECT_EQ(failed.start(CaptureSettings{}.bytes()), c.result);
        EXPECT_EQ(console.text(), message);
        EXPECT_EQ(none.count("configuration") + none.count("control") + none.count("setup"), 0u);
    }
}

TEST_F(Loop, RefusedSettingsEndTheRunBeforeAnyRead) {
    // With this text set, the fake refuses the control transfer that carries the settings.
    link.refusalText = "quorvix: x.qvx was recorded with secondSetOffset 0; mode 2 sends 16";
    EXPECT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Refused);
    EXPECT_EQ(out.text(), "Ok, Device found.\n\n");
    EXPECT_EQ(errors.text(), "quorvix: x.qvx was recorded with secondSetOffset 0; mode 2 sends 16\n");
    EXPECT_EQ(link.count("control"), 1u);
    EXPECT_EQ(link.count("setup") + link.count("submit") + link.count("reap"), 0u);
}

TEST_F(Loop, ReportsAfterBuffers1And17And33ThenATimeOutEndsTheRun) {
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    // The 41st reap finds no scripted read and yields -7. That failed reap is not counted in
    // buffersReaped.
    queueBuffers(40);
    EXPECT_EQ(loop.run(hooks()), LoopEnd::ReadFailed);
    const std::string text = out.text();
    // Each report comes before the pump of its buffer: after 0, 16 and 32 pumps.
    std::vector<std::size_t> pumpsBeforeReport;
    for (auto at = text.find("\nFrameErrorRate"); at != std::string::npos; at = text.find("\nFrameErrorRate", at + 1)) {
        pumpsBeforeReport.push_back(occurrences(text.substr(0, at), "[pump]"));
    }
    EXPECT_EQ(pumpsBeforeReport, (std::vector<std::size_t>{0, 16, 32}));
    EXPECT_EQ(occurrences(text, "[pump]"), 40u);
    EXPECT_TRUE(text.ends_with("[pump]\nError: usb_reap_async(-7)\n")) << text;
    EXPECT_EQ(loop.counters().buffersReaped, 40u);
    // Every buffer's packet was rendered, in order.
    ASSERT_EQ(rendered.size(), 40u);
    for (std::size_t i = 0; i < rendered.size(); ++i) EXPECT_EQ(rendered[i], i);
}

TEST_F(Loop, ReapsTheSlotsInOrderAndQueuesEachAgainAfterItsScan) {
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    queueBuffers(5);
    loop.run(hooks());
    // Five buffers on four slots: the fifth comes from slot 0 again. The sixth reap, on slot 1,
    // fails and is not followed by a submit, yet all four slots are freed.
    const std::vector<std::string> expected = {
        "reap 0 260", "submit 0 65536", "reap 1 260", "submit 1 65536", "reap 2 260", "submit 2 65536",
        "reap 3 260", "submit 3 65536", "reap 0 260", "submit 0 65536", "reap 1 260", "free 0",
        "free 1",     "free 2",         "free 3"};
    EXPECT_EQ(callsFrom("reap 0 260"), expected);
}

TEST_F(Loop, StreamTimeIsTheSlotOfEachFieldStartAndTheSlotsScanned) {
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    PacketStream stream;
    stream.add(kIdle, 5).fieldStart(1).add(kLine, 1500).add(kIdle, 300).fieldStart(2).add(kLine, 10);
    for (auto& buffer : stream.buffers()) link.reaps.push_back({std::move(buffer)});
    link.reaps.push_back({{}, kEndOfStream});
    std::vector<std::pair<std::int32_t, std::uint64_t>> fieldStarts;  // field number, slot
    LoopHooks h = hooks();
    h.packetSink = [&](LinePacket, const PacketPlace& place) {
        if (place.lineInField == 0) fieldStarts.emplace_back(loop.stream().status.fieldNumber, place.fieldStartSlot);
        EXPECT_EQ(place.fieldStartSlot, loop.stream().place.fieldStartSlot);
    };
    EXPECT_EQ(loop.run(h), LoopEnd::EndOfStream);
    // The second field start is packet 1806: 782 into the second buffer.
    EXPECT_EQ(fieldStarts, (std::vector<std::pair<std::int32_t, std::uint64_t>>{{1, 5}, {2, 1806}}));
    EXPECT_EQ(loop.stream().scannedSlots, 2048u);
}

TEST_F(Loop, RecordHookGetsEveryFullBufferBeforeItsScan) {
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    queueBuffers(3);
    link.reaps.push_back({{}, 4096});  // a short read is not recorded
    LoopHooks h = hooks();
    std::vector<std::uint8_t> recorded;
    h.recordBuffer = [&](std::span<const std::uint8_t> buffer) {
        EXPECT_EQ(buffer.size(), kTransferBytes);
        EXPECT_EQ(rendered.size(), recorded.size());  // not yet scanned
        recorded.push_back(buffer[1]);
        return true;
    };
    loop.run(h);
    EXPECT_EQ(recorded, (std::vector<std::uint8_t>{0, 1, 2}));
}

TEST_F(Loop, ReportMeasuresTheIntervalWithTheClock) {
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    queueBuffers(17);
    LoopHooks h = hooks();
    int pumps = 0;
    h.pump = [&] {
        ++pumps;
        // Sixteen pumps lie between the reports of buffers 1 and 17, which makes 1 s for 16 *
        // 65536 = 1048576 bytes. With 1000 bytes to the kByte and the fraction cut off, that
        // prints as 1048.
        nowNs += 62'500'000;  // 16 buffers a second
        return false;
    };
    // The first interval thus spans 1000 s, and one buffer in that time is about 66 bytes a
    // second, printed as 0.
    nowNs = 1'000'000'000'000;
    loop.run(h);
    const std::string text = out.text();
    EXPECT_EQ(occurrences(text, "USB_Speed      =     0 kByte/s\n"), 1u);  // first interval, from the origin
    EXPECT_EQ(occurrences(text, "USB_Speed      =  1048 kByte/s\n"), 1u);
}

// --wait: the grabber is gone for 3 s after the 6th buffer. The report goes on counting
// buffers as they came, and the one that spans the gap counts its time: 16 buffers in 4 s.
TEST_F(Loop, ReportThatSpansAGapCountsItsTime) {
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    queueBuffers(6);
    link.reaps.push_back({{}, kUsbErrorNoDevice});
    queueBuffers(11);
    LoopHooks h = hooks();
    h.pump = [&] {
        nowNs += 62'500'000;  // 16 buffers a second
        return false;
    };
    h.waitForDevice = [&](bool) {
        nowNs += 3'000'000'000;
        return true;
    };
    nowNs = 1'000'000'000'000;
    EXPECT_EQ(loop.run(h), LoopEnd::ReadFailed);  // the reaps after the 17th time out
    const std::string text = out.text();
    EXPECT_EQ(loop.counters().buffersReaped, 17u);
    EXPECT_EQ(occurrences(text, "\nFrameErrorRate"), 2u);
    EXPECT_EQ(occurrences(text, "USB_Speed      =   262 kByte/s\n"), 1u) << text;
}

// --wait: the grabber that comes back is a fresh device whose overrun counter starts again at
// 0. Only the first report, whose counter was not 0 at the start, says the device overran.
TEST_F(Loop, AGrabberPluggedInAgainCountsItsOverrunsAfresh) {
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    const auto queueFields = [this](std::int32_t overruns, std::size_t buffers) {
        PacketStream stream;
        for (std::int32_t field = 0; stream.packets() < buffers * 1024; ++field) {
            stream.fieldStartWithOverruns(field, overruns).add(kLine, 311);
        }
        for (auto& buffer : stream.buffers()) {
            if (buffers-- > 0) link.reaps.push_back({std::move(buffer)});
        }
    };
    queueFields(7, 17);
    link.reaps.push_back({{}, kUsbErrorNoDevice});
    queueFields(0, 16);
    LoopHooks h = hooks();
    h.waitForDevice = [](bool) { return true; };
    EXPECT_EQ(loop.run(h), LoopEnd::ReadFailed);  // the reaps after the 33rd time out
    EXPECT_EQ(loop.counters().buffersReaped, 33u);
    const std::string text = out.text();
    EXPECT_EQ(occurrences(text, "\nFrameErrorRate"), 3u);
    EXPECT_EQ(occurrences(text, "### USB zu langsam! ###"), 1u) << text;
}

// --device's grabber comes back at a new address, as a replug gives it: the loop takes the
// grabber on its port, and waits again while only another grabber is there.
TEST_F(Loop, DevicesGrabberIsFollowedToItsNewAddressOnItsPort) {
    const FakeDevice other{.address = {1, 6}, .portPath = "3"};
    link.bus = {{FakeDevice{.address = {1, 4}, .portPath = "2"}}};
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes(), UsbAddress{1, 4}), StartResult::Streaming);
    queueBuffers(2);
    link.reaps.push_back({{}, kUsbErrorNoDevice});
    queueBuffers(2);
    link.reaps.push_back({{}, kEndOfStream});
    LoopHooks h = hooks();
    std::vector<bool> waitedAgain;
    h.waitForDevice = [&](bool again) {
        waitedAgain.push_back(again);
        link.bus = {{other}};
        if (waitedAgain.size() == 2) link.bus[0].push_back(FakeDevice{.address = {1, 5}, .portPath = "2"});
        return waitedAgain.size() <= 2;  // a third wait would be one too many: the run ends
    };
    EXPECT_EQ(loop.run(h), LoopEnd::EndOfStream);
    EXPECT_EQ(waitedAgain, (std::vector<bool>{false, true}));
    const auto opens = [&] {
        std::vector<std::string> found;
        for (const std::string& call : link.calls) {
            if (call.starts_with("open")) found.push_back(call);
        }
        return found;
    }();
    EXPECT_EQ(opens, (std::vector<std::string>{"open 0.0", "open 0.1"}));
    EXPECT_EQ(rendered.size(), 4u);
}

// The view passes' time is asked once per report, for what has passed since it was asked last.
TEST_F(Loop, ReportPrintsTheViewPassTimeAskedForIt) {
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    queueBuffers(17);
    LoopHooks h = hooks();
    std::vector<std::uint32_t> askedAtBuffer;
    h.viewPassTime = [&] {
        askedAtBuffer.push_back(loop.counters().buffersReaped);
        return askedAtBuffer.size() == 1 ? 3'999'999u : 42'000'000u;
    };
    loop.run(h);
    EXPECT_EQ(askedAtBuffer, (std::vector<std::uint32_t>{0, 16}));
    const std::string text = out.text();
    EXPECT_EQ(occurrences(text, "Time           =       3 ms\n"), 1u);
    EXPECT_EQ(occurrences(text, "Time           =      42 ms\n"), 1u);
}

// --quiet: no "Ok, Device found." and no report, while the report still runs for the window's
// status line; the errors print as ever.
TEST_F(Loop, QuietPrintsOnlyItsErrorsAndStillReports) {
    FakeUsbLink quietLink;
    quietLink.bus = {{FakeDevice{}}};
    for (int i = 0; i < 20; ++i) quietLink.reaps.push_back({oneLineBuffer(0)});
    CapturedConsole quietOut;
    TransferLoop quiet(quietLink, quietOut.console(), errors.console(), steadyReportClock(), LoopOutput::Quiet);
    ASSERT_EQ(quiet.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    LoopHooks h = hooks();
    int reports = 0;
    h.reported = [&reports](const ReportSummary&) { ++reports; };
    EXPECT_EQ(quiet.run(h), LoopEnd::ReadFailed);
    EXPECT_EQ(quietOut.text(), "Error: usb_reap_async(-7)\n");
    EXPECT_EQ(errors.text(), "quorvix: the grabber sent nothing for 260 ms: it stopped streaming\n");
    EXPECT_EQ(reports, 2);  // after buffers 1 and 17
    EXPECT_EQ(quiet.counters().idlePackets, 3u * 1023u);  // counted since the second: buffers 18 to 20
}

}  // namespace
}  // namespace quorvix::test
