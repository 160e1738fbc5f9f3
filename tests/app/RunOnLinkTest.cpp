#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/CommandLine.h"
#include "app/EndSignals.h"
#include "app/QuorvixRun.h"
#include "capture/StreamFile.h"
#include "tests/support/CapturedConsole.h"
#include "tests/capture/FakeUsbLink.h"
#include "tests/capture/PacketBuffers.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

// A run of the whole wiring on a scripted link, headless.
class Run : public ::testing::Test {
protected:
    // One default device, so that a run finds a grabber. Assigning a new FakeUsbLink to link drops
    // it, and the test has to set the bus again.
    Run() { link.bus = {{FakeDevice{}}}; }

    // Goes through the real command line parser. Arguments it does not turn into a run fail the
    // expectation with the parser's message, but the run still goes ahead with the settings that
    // came back.
    int run(std::vector<std::string> args) {
        args.push_back("--headless");
        const CommandLine line = parseCommandLine(args);
        EXPECT_EQ(line.action, CommandLine::Action::Run) << line.message;
        return runOnLink(link, line.settings, out.console(), errors.console(), signals);
    }
    // Scripts full buffers of 1024 packets. The 311 lines in front make the first field start
    // close a field of 312, so it is no frame error. For 3 buffers, fields are added until 3072
    // packets are reached: 311 + 9 x 312 = 3119.
    void queueLines(int buffers) {
        PacketStream stream;
        stream.add(kLine, 311);
        while (stream.packets() < static_cast<std::size_t>(buffers) * 1024) stream.field(312);
        // The fields overshoot the last full buffer (by 47 packets in the example), and the size
        // check drops that rest. It also counts reaps scripted earlier, so call this on an empty
        // script and push the ending result afterwards.
        for (auto& buffer : stream.buffers()) {
            if (link.reaps.size() < static_cast<std::size_t>(buffers)) link.reaps.push_back({std::move(buffer)});
        }
    }

    FakeUsbLink link;
    CapturedConsole out;
    CapturedConsole errors;
    // Shared by the runs of a test. It keeps a signal once raised, so a run that raises one has to
    // come last.
    EndSignals signals;
};

TEST_F(Run, FailedReadsEndTheRunWithStatusOneAndAPlainLine) {
    const struct {
        int result;
        const char* plain;
    } cases[] = {{1000, "quorvix: the grabber sent a short buffer: 1000 of 65536 bytes\n"},
                 {kUsbErrorTimeout, "quorvix: the grabber sent nothing for 260 ms: it stopped streaming\n"},
                 {kUsbErrorNoDevice, "quorvix: the grabber has gone: it was unplugged, or it reset itself\n"}};
    for (const auto& c : cases) {
        link = FakeUsbLink{};
        link.bus = {{FakeDevice{}}};
        queueLines(2);
        if (c.result != kUsbErrorTimeout) link.reaps.push_back({{}, c.result});
        CapturedConsole console;
        CapturedConsole plain;
        const CommandLine line = parseCommandLine(std::vector<std::string>{"0", "--headless"});
        EXPECT_EQ(runOnLink(link, line.settings, console.console(), plain.console(), signals), 1);
        const std::string text = console.text();
        EXPECT_TRUE(text.starts_with("Ok, Device found.\n\n\nFrameErrorRate")) << text;
        EXPECT_TRUE(text.ends_with("Error: usb_reap_async(" + std::to_string(c.result) + ")\n")) << text;
        EXPECT_EQ(plain.text(), c.plain);
        EXPECT_EQ(link.count("free"), 4u);
    }
}

// --quiet: the failed read's two lines and nothing else; the report still feeds the window's
// status line, which the tests of the loop check.
TEST_F(Run, QuietLeavesOutTheStartUpLineAndTheReports) {
    queueLines(20);
    EXPECT_EQ(run({"0", "-q"}), 1);
    EXPECT_EQ(out.text(), "Error: usb_reap_async(-7)\n");
    EXPECT_EQ(errors.text(), "quorvix: the grabber sent nothing for 260 ms: it stopped streaming\n");
}

// With an empty bus the console shows failure code 1; a grabber that is there but cannot be opened
// gives 2. The exit status is 1 in both cases.
TEST_F(Run, NoDeviceIsStatusOneWithAHint) {
    link.bus = {};
    const std::string path = scratchDir() + "/never.qvx";
    EXPECT_EQ(run({"0", "--record=" + path}), 1);
    EXPECT_EQ(out.text(), "Error: usbOpenDevice failed (1).\n");
    EXPECT_EQ(errors.text(), "quorvix: no grabber (USB id 0815:4711) found: plug it in (--wait waits for it), "
                             "or run on the virtual grabber with --sim\n");
}

// A device that cannot be opened: libusb's reason, and for a permission error where the rule is.
TEST_F(Run, AGrabberThatCannotBeOpenedIsStatusOneWithTheLinksReason) {
    const std::string rule =
        "quorvix: no permission for its device node: install the package, or copy packaging/70-quorvix.rules "
        "to /etc/udev/rules.d and run 'udevadm control --reload && udevadm trigger' (README, \"Using a real "
        "grabber\")\n";
    struct Case {
        std::optional<UsbOpenFailure> failure;  // nothing: the link cannot say why
        std::string hint;
    };
    for (const Case& c :
         {Case{UsbOpenFailure{kUsbErrorAccess, "Access denied (insufficient permissions)"},
               "quorvix: the grabber cannot be opened: Access denied (insufficient permissions)\n" + rule},
          Case{UsbOpenFailure{kUsbErrorIo, "Input/Output Error"}, "quorvix: the grabber cannot be opened: Input/Output Error\n"},
          Case{std::nullopt, "quorvix: the grabber was found but cannot be opened\n"}}) {
        FakeUsbLink failing;
        failing.bus = {{FakeDevice{kGrabberVendorId, kGrabberProductId, false}}};
        failing.openFailure = c.failure;
        CapturedConsole console;
        CapturedConsole hints;
        const CommandLine line = parseCommandLine(std::vector<std::string>{"0", "--headless"});
        EXPECT_EQ(runOnLink(failing, line.settings, console.console(), hints.console(), signals), 1);
        EXPECT_EQ(console.text(), "Error: usbOpenDevice failed (2).\n");
        EXPECT_EQ(hints.text(), c.hint);
    }
}

// The first signal ends the run as Esc does: the reads released, the recording closed with
// whole buffers, the snapshot written; the status is 128+N whatever else ended the run.
TEST_F(Run, ASignalEndsTheRunWithItsStatusAfterTheRecordingAndSnapshot) {
    queueLines(6);
    link.reaps.push_back({{}, 1000});  // a short read later: status 1 unless the signal wins
    const std::string dir = scratchDir();
    int reaps = 0;
    link.onReap = [&] {
        // raise returns only after the handler has run, so the signal is known before the third
        // reap is over. That buffer is still recorded, and no fourth reap follows: hence the
        // 64-byte header plus three buffers in the file.
        if (++reaps == 3) raise(SIGTERM);
    };
    EXPECT_EQ(run({"0", "--record=" + dir + "/rec.qvx", "--snapshot=" + dir + "/pic.png"}), 128 + SIGTERM);
    EXPECT_EQ(link.count("reap"), 3u);
    EXPECT_EQ(link.count("free"), 4u);
    EXPECT_EQ(std::filesystem::file_size(dir + "/rec.qvx"), 64 + 3 * kTransferBytes);
    EXPECT_TRUE(std::filesystem::exists(dir + "/pic.png"));
    EXPECT_EQ(out.text().find("Error: "), std::string::npos);
}

TEST_F(Run, SendsTheModesSettings) {
    // No video is needed: the settings go out even when the very first reap ends the stream.
    link.reaps.push_back({{}, kEndOfStream});
    EXPECT_EQ(run({"3"}), 0);
    const auto bytes = captureSettingsFor(3).bytes();
    EXPECT_EQ(link.controlData, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// A refusal comes after the device is opened but before the first reap. It gives status 2, not the
// 1 of a capture failure, and its text is passed on with a line break added.
TEST_F(Run, RefusalEndsTheRunWithStatusTwo) {
    link.refusalText = "quorvix: f.qvx was recorded with secondSetOffset 0; mode 2 sends 16";
    EXPECT_EQ(run({"2"}), 2);
    EXPECT_EQ(out.text(), "Ok, Device found.\n\n");
    EXPECT_EQ(errors.text(), "quorvix: f.qvx was recorded with secondSetOffset 0; mode 2 sends 16\n");
    EXPECT_EQ(link.count("reap"), 0u);
}

TEST_F(Run, RecordsEveryFullBuffer) {
    queueLines(3);
    link.reaps.push_back({{}, 100});  // a short read is not recorded
    // The expected file is built from the script before the run: the header made from the mode's
    // settings, then the bytes of each reap whose result is a full buffer.
    const auto header = makeStreamHeader(captureSettingsFor(2).bytes());
    std::vector<std::uint8_t> expected(header.begin(), header.end());
    for (const FakeReap& reap : link.reaps) {
        if (reap.result == static_cast<int>(kTransferBytes)) expected.insert(expected.end(), reap.bytes.begin(), reap.bytes.end());
    }
    const std::string path = scratchDir() + "/rec.qvx";
    EXPECT_EQ(run({"2", "--record=" + path}), 1);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.size(), 64 + 3 * kTransferBytes);
    EXPECT_TRUE(bytes == expected);
}

// Bytes of address space in use now (VmSize).
std::size_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The decoder is made before the stream starts: a line store that cannot be had ends the run
// there, with its message, before the grabber is opened.
TEST_F(Run, ALineStoreThatCannotBeHadEndsTheRunBeforeTheGrabberIsOpened) {
    if (kSanitized) GTEST_SKIP() << "an address-space limit does not combine with a sanitizer's shadow memory";
    queueLines(2);
    const auto runUnderLimit = [this] {
        // Room for the decoder's tables, not for the store's 16-odd MiB.
        struct rlimit limit {};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = addressSpaceInUse() + (4u << 20);
        setrlimit(RLIMIT_AS, &limit);
        const int status = run({"1"});
        const bool untouched = link.calls.empty() && out.text().empty();
        std::fputs(errors.text().c_str(), stderr);
        std::_Exit(status == 1 && untouched ? 3 : 4);
    };
    EXPECT_EXIT(runUnderLimit(), testing::ExitedWithCode(3), "^quorvix: out of memory for the line store\n$");
}

// The recording is opened first, so a bad path shows up before the link gets a single call.
TEST_F(Run, UnwritableRecordingIsRefusedBeforeTheDeviceIsTouched) {
    EXPECT_EQ(run({"0", "--record=/nonexistent-folder/rec.qvx"}), 2);
    EXPECT_EQ(errors.text(), "quorvix: cannot write /nonexistent-folder/rec.qvx: No such file or directory\n");
    EXPECT_TRUE(link.calls.empty());
}

// A mode without a picture is worth a notice, not a failure: the status stays 0.
TEST_F(Run, SnapshotOfAModeWithoutPictureIsNotWritten) {
    queueLines(1);
    link.reaps.push_back({{}, kEndOfStream});
    const std::string path = scratchDir() + "/none.png";
    EXPECT_EQ(run({"9", "--snapshot=" + path}), 0);
    EXPECT_EQ(errors.text(), "quorvix: mode 9 has no picture; no snapshot written\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Run, SnapshotIsSavedWhateverEndedTheRunAndAnUnwritableOneIsStatusTwo) {
    queueLines(2);  // then the reads time out: capture failed
    const std::string path = scratchDir() + "/pic.png";
    EXPECT_EQ(run({"0", "--snapshot=" + path}), 1);
    EXPECT_TRUE(std::filesystem::exists(path));

    link = FakeUsbLink{};
    link.bus = {{FakeDevice{}}};
    queueLines(1);
    link.reaps.push_back({{}, kEndOfStream});
    EXPECT_EQ(run({"0", "--snapshot=/nonexistent-folder/pic.png"}), 2);
    EXPECT_EQ(errors.text(), "quorvix: the grabber sent nothing for 260 ms: it stopped streaming\n"
                             "quorvix: cannot write snapshot /nonexistent-folder/pic.png: No such file or directory\n");
}

TEST_F(Run, VideoOfARunThatNeverStreamsIsNotLeftAndAModeWithoutPictureHasNone) {
    const std::string dir = scratchDir();
    link.bus = {};
    EXPECT_EQ(run({"0", "--video=" + dir + "/none.mkv"}), 1);  // no device
    link = FakeUsbLink{};
    link.bus = {{FakeDevice{}}};
    link.refusalText = "quorvix: f.qvx was recorded with secondSetOffset 0; mode 2 sends 16";
    EXPECT_EQ(run({"2", "--video=" + dir + "/refused.mp4"}), 2);
    link = FakeUsbLink{};
    link.bus = {{FakeDevice{}}};
    queueLines(1);
    link.reaps.push_back({{}, kEndOfStream});
    // The last run gets a console of its own, as errors has already received the messages of the
    // two runs above.
    CapturedConsole notices;
    const CommandLine line = parseCommandLine(std::vector<std::string>{"9", "--headless", "--video=" + dir + "/no.y4m"});
    EXPECT_EQ(runOnLink(link, line.settings, out.console(), notices.console(), signals), 0);
    EXPECT_EQ(notices.text(), "quorvix: mode 9 has no picture; no video written\n");
    // Covers all three runs at once: no device, refused settings and a mode without picture must
    // leave no file, not even an empty one.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// The end of the stream, a capture error and a signal: the video is closed with the picture
// as it stands as its last frame, and its line says how many frames it holds.
TEST_F(Run, VideoIsFinishedWhateverEndedTheRun) {
    struct Case {
        const char* name;
        int endResult;  // of the reap after the stream's 3 buffers; 0: none, the reads time out
        int signal;     // raised at the third reap
        int status;
    };
    // The signal last: the fixture's EndSignals keeps it.
    const Case cases[] = {{"end of stream", kEndOfStream, 0, 0},
                          {"capture error", 0, 0, 1},
                          {"signal", kEndOfStream, SIGTERM, 128 + SIGTERM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link = FakeUsbLink{};
        link.bus = {{FakeDevice{}}};
        queueLines(3);
        if (c.endResult != 0) link.reaps.push_back({{}, c.endResult});
        int reaps = 0;
        link.onReap = [&] {
            if (++reaps == 3 && c.signal != 0) raise(c.signal);
        };
        CapturedConsole summary;
        const std::string path = scratchDir() + "/run.mkv";
        const CommandLine line = parseCommandLine(std::vector<std::string>{"3", "--headless", "--video=" + path});
        EXPECT_EQ(runOnLink(link, line.settings, out.console(), summary.console(), signals), c.status);
        // 3 buffers hold 9 fields: frames at field starts 1, 3, 5, 7 and 9 of the stream, and
        // the picture at the end.
        const std::string failure = c.endResult == 0 ? "quorvix: the grabber sent nothing for 260 ms: it stopped streaming\n" : "";
        EXPECT_EQ(summary.text(), failure + "quorvix: video " + path + ": 6 frames written, 0 dropped\n");
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST_F(Run, DurationEndsTheStreamAfterItsBuffers) {
    // More buffers than the duration needs, so the stop cannot come from the script running dry,
    // which would time out with status 1.
    queueLines(40);
    EXPECT_EQ(run({"0", "--duration=1.01"}), 0);  // reached by the 17th buffer
    EXPECT_EQ(link.count("reap"), 17u);
    EXPECT_TRUE(out.text().ends_with("End of stream.\n"));
}

}  // namespace
}  // namespace quorvix::test
