/*
 * Exercises the recorded stream format from both ends: the 64-byte header and its checks, the
 * recorder that writes it, and the replay link that serves a file as if it were a grabber. Most
 * replay tests craft a file in a scratch folder, open it, start a TransferLoop on the link and
 * watch the buffers through the recordBuffer hook. The settings given to start() must suit the
 * sample format in the file's header, or the link refuses them. Unpaced replays run without
 * waiting; the paced ones measure real time against a rate of sixteen buffers a second.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "capture/ReplayLink.h"
#include "capture/StreamFile.h"
#include "capture/TransferLoop.h"
#include "tests/support/CapturedConsole.h"
#include "tests/capture/PacketBuffers.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

// Stream buffer iterators take the bytes raw, with no whitespace skipped. A file that cannot be
// opened gives an empty vector, which then fails the comparison in the calling test.
std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The second set offset decides param2 as well: zero gives 4096, any other offset gives 0. Tests
// that compare settings or whole files must build both sides here so that these fields agree.
CaptureSettings modeSettings(std::int32_t mode, std::int32_t secondSetOffset) {
    CaptureSettings settings;
    settings.mode = mode;
    settings.secondSetOffset = secondSetOffset;
    settings.param2 = secondSetOffset ? 0 : 4096;
    return settings;
}

// A recording of `buffers` buffers, each filled with its index.
std::vector<std::uint8_t> recording(const CaptureSettings& settings, int buffers) {
    const StreamHeader header = makeStreamHeader(settings.bytes());
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    // The fill starts at 1, so the first buffer differs from a zeroed one that was never written
    // to. resize() fills just the added bytes and leaves the header and earlier buffers as they
    // are.
    for (int i = 0; i < buffers; ++i) bytes.resize(bytes.size() + kTransferBytes, static_cast<std::uint8_t>(i + 1));
    return bytes;
}

TEST(StreamHeader, HoldsMagicSizesSettingsAndZeros) {
    const StreamHeader header = makeStreamHeader(modeSettings(6, 15).bytes());
    // Numbers are stored low byte first: 0x40, 0, 0, 0 is 64 and 0, 0, 1, 0 is 65536. The settings
    // take 24 bytes from offset 16, with the mode 6 and the offset 15 as their last two words;
    // 0xF8, 0xFF, 0xFF, 0xFF is -8.
    const std::vector<std::uint8_t> expected = {
        'Q', 'V', 'X', 'S', 'T', 'R', 'M', '1', 0x40, 0, 0, 0, 0, 0, 1, 0,                 // magic, 64, 65536
        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 6, 0, 0, 0, 15, 0, 0, 0,  // settings
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), expected);
}

struct HeaderCase {
    // Becomes the suffix of the test's name, so it must be unique in the suite and hold letters,
    // digits or underscores.
    const char* name;
    std::size_t offset;  // byte to change, or the header length when `length` is set
    std::uint8_t value;
    std::size_t length;  // 0: whole header
    const char* error;
};

class WrongHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WrongHeader, IsRefusedWithWhatIsWrong) {
    const HeaderCase& c = GetParam();
    StreamHeader header = makeStreamHeader(CaptureSettings{}.bytes());
    // A case either changes one byte or cuts the header short. The short case leaves the bytes
    // intact, so its error can come from the length alone.
    if (c.length == 0) header[c.offset] = c.value;
    const std::size_t length = c.length ? c.length : header.size();
    std::string error;
    // The file size passed in covers the header plus one whole buffer, so the size gives no other
    // reason to refuse.
    EXPECT_FALSE(checkStreamHeader(std::span(header.data(), length), length + kTransferBytes, error));
    EXPECT_EQ(error, c.error);
}

// Byte 13 is the second byte of the buffer size, so setting it to 1 adds 256 to 65536 and gives
// 65792. Byte 63 is the last of the reserved range, which shows that the check reaches its end.
INSTANTIATE_TEST_SUITE_P(
    Fields, WrongHeader,
    ::testing::Values(HeaderCase{"Short", 0, 0, 63, "is not a stream file (shorter than its 64-byte header)"},
                      HeaderCase{"Magic", 7, '2', 0, "is not a stream file (no QVXSTRM1 header)"},
                      HeaderCase{"HeaderSize", 8, 0x41, 0, "has a header size of 65, not 64"},
                      HeaderCase{"BufferSize", 13, 0x01, 0, "has a buffer size of 65792, not 65536"},
                      HeaderCase{"Reserved", 63, 1, 0, "has header bytes 40 to 63 that are not zero"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamHeaderCheck, CountsWholeBuffersAndTrailingBytes) {
    const StreamHeader header = makeStreamHeader(modeSettings(3, 16).bytes());
    std::string error;
    // The 64 header bytes count neither as buffer nor as trailing data: what remains is three
    // buffers and 100 bytes.
    const auto info = checkStreamHeader(header, 64 + 3 * kTransferBytes + 100, error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->settings, modeSettings(3, 16));
    EXPECT_EQ(info->buffers, 3u);
    EXPECT_EQ(info->trailingBytes, 100u);
}

TEST(StreamRecorder, WritesTheHeaderThenEachBuffer) {
    const std::string path = scratchDir() + "/out.qvx";
    std::string error;
    auto recorder = StreamRecorder::create(path, modeSettings(2, 16).bytes(), error);
    ASSERT_TRUE(recorder) << error;
    const std::vector<std::uint8_t> expected = recording(modeSettings(2, 16), 2);
    // The expected file doubles as the source of the buffers. Both spans skip its 64-byte header,
    // which the recorder must have written by itself from the settings.
    ASSERT_TRUE(recorder->write(std::span(expected).subspan(64, kTransferBytes)));
    ASSERT_TRUE(recorder->write(std::span(expected).subspan(64 + kTransferBytes)));
    ASSERT_TRUE(recorder->finish());
    EXPECT_EQ(readAll(path), expected);
}

TEST(StreamRecorder, ReportsAFileThatCannotBeWritten) {
    std::string error;
    EXPECT_FALSE(StreamRecorder::create("/nonexistent-folder/out.qvx", CaptureSettings{}.bytes(), error));
    EXPECT_EQ(error, "quorvix: cannot write /nonexistent-folder/out.qvx: No such file or directory");

    // Every buffer is flushed as it is written: a full disk shows up at once.
    EXPECT_FALSE(StreamRecorder::create("/dev/full", CaptureSettings{}.bytes(), error));
    // On Linux /dev/full can be opened but refuses every write. The error comes out of create(),
    // before a buffer is handed over, so create() has to write and flush the header itself.
    EXPECT_EQ(error, "quorvix: cannot write /dev/full: No space left on device");
}

// The consoles and the error text are members, so they outlive the links and loops that the test
// bodies create on them.
class Replay : public ::testing::Test {
protected:
    // Unpaced by default, so that tests which do not measure time need not wait a sixteenth of a
    // second for each buffer.
    std::unique_ptr<ReplayLink> open(const std::string& path, bool unpaced = true) {
        return ReplayLink::open(path, unpaced, warnings.console(), error);
    }
    CapturedConsole warnings;
    CapturedConsole out;
    std::string error;
};

TEST_F(Replay, RefusesMissingAndForeignFilesNamingThem) {
    const std::string dir = scratchDir();
    EXPECT_FALSE(open(dir + "/missing.qvx"));
    EXPECT_EQ(error, "quorvix: cannot read " + dir + "/missing.qvx: No such file or directory");
    EXPECT_FALSE(open(dir));
    EXPECT_EQ(error, "quorvix: cannot read " + dir + ": not a regular file");
    writeAll(dir + "/text.qvx", {'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_FALSE(open(dir + "/text.qvx"));
    EXPECT_EQ(error, "quorvix: " + dir + "/text.qvx is not a stream file (shorter than its 64-byte header)");
    // Long enough for a header and a whole buffer, so the refusal rests on the changed first byte
    // and not on the length as with the text file.
    std::vector<std::uint8_t> foreign = recording(CaptureSettings{}, 1);
    foreign[0] = 'X';
    writeAll(dir + "/foreign.qvx", foreign);
    EXPECT_FALSE(open(dir + "/foreign.qvx"));
    EXPECT_EQ(error, "quorvix: " + dir + "/foreign.qvx is not a stream file (no QVXSTRM1 header)");
    // A refusal is reported through the error string; the warnings console is left for files that
    // do open.
    EXPECT_EQ(warnings.text(), "");
}

TEST_F(Replay, ServesOneGrabberAndEveryBufferThenTheEndOfTheStream) {
    const std::string path = scratchDir() + "/in.qvx";
    writeAll(path, recording(CaptureSettings{}, 3));
    auto link = open(path);
    ASSERT_TRUE(link) << error;
    const auto busses = link->busses();
    ASSERT_EQ(busses.size(), 1u);
    ASSERT_EQ(busses[0].devices.size(), 1u);
    EXPECT_EQ(busses[0].devices[0].vendorId, 0x0815);
    EXPECT_EQ(busses[0].devices[0].productId, 0x4711);

    TransferLoop loop(*link, out.console(), out.console());
    // start() sends the same settings that the recording was made with. Settings for another
    // sample format would be refused.
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    std::vector<std::uint8_t> firstBytes;
    LoopHooks hooks;
    hooks.packetSink = [](LinePacket, const PacketPlace&) { return true; };
    hooks.recordBuffer = [&](std::span<const std::uint8_t> buffer) {
        firstBytes.push_back(buffer[0]);
        return true;
    };
    EXPECT_EQ(loop.run(hooks), LoopEnd::EndOfStream);
    EXPECT_EQ(firstBytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(out.text().ends_with("End of stream.\n"));
    EXPECT_EQ(warnings.text(), "");
}

TEST_F(Replay, ReplayThenRecordGivesTheIdenticalFile) {
    const std::string dir = scratchDir();
    PacketStream stream;
    // The stream begins in the middle of a field, with 311 lines before the first field start, and
    // then alternates fields of 312 and 313 lines with idle packets between them. The recording
    // has to keep all of it, not just complete fields.
    stream.add(kLine, 311);
    for (int i = 0; i < 9; ++i) stream.field(312 + i % 2).add(kIdle, 40);
    const CaptureSettings settings = modeSettings(5, 15);
    const StreamHeader header = makeStreamHeader(settings.bytes());
    std::vector<std::uint8_t> original(header.begin(), header.end());
    // buffers() pads the last buffer with idle packets, so the file ends on a whole buffer. A
    // partial one would be dropped by the replay and the copies would come out shorter.
    for (const auto& buffer : stream.buffers()) original.insert(original.end(), buffer.begin(), buffer.end());
    writeAll(dir + "/a.qvx", original);

    std::string from = dir + "/a.qvx";
    // The second pass replays what the first one recorded, so a recorder's output must itself be a
    // file that the replay accepts. Both copies are compared with the original, not with each
    // other.
    for (const char* to : {"/b.qvx", "/c.qvx"}) {
        auto link = open(from);
        ASSERT_TRUE(link) << error;
        auto recorder = StreamRecorder::create(dir + to, settings.bytes(), error);
        ASSERT_TRUE(recorder) << error;
        TransferLoop loop(*link, out.console(), out.console());
        ASSERT_EQ(loop.start(settings.bytes()), StartResult::Streaming);
        LoopHooks hooks;
        hooks.packetSink = [](LinePacket, const PacketPlace&) { return true; };
        hooks.recordBuffer = [&](std::span<const std::uint8_t> buffer) { return recorder->write(buffer); };
        EXPECT_EQ(loop.run(hooks), LoopEnd::EndOfStream);
        ASSERT_TRUE(recorder->finish());
        EXPECT_EQ(readAll(dir + to), original) << to;
        from = dir + to;
    }
}

TEST_F(Replay, TruncatedFileIsServedUpToItsLastWholeBuffer) {
    const std::string path = scratchDir() + "/cut.qvx";
    std::vector<std::uint8_t> bytes = recording(CaptureSettings{}, 2);
    // The tail is filled with 9, a value that no whole buffer here holds.
    bytes.resize(bytes.size() + 1000, 9);
    writeAll(path, bytes);
    auto link = open(path);
    ASSERT_TRUE(link) << error;
    EXPECT_EQ(warnings.text(), "quorvix: " + path + " is truncated: 1000 bytes after the last whole buffer ignored\n");
    TransferLoop loop(*link, out.console(), out.console());
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    int buffers = 0;
    LoopHooks hooks;
    hooks.packetSink = [](LinePacket, const PacketPlace&) { return true; };
    // Counts the buffers and returns true for each. Serving the partial tail as well would make
    // the count 3.
    hooks.recordBuffer = [&](std::span<const std::uint8_t>) { return ++buffers > 0; };
    EXPECT_EQ(loop.run(hooks), LoopEnd::EndOfStream);
    EXPECT_EQ(buffers, 2);
}

TEST_F(Replay, OtherSampleFormatIsRefusedOtherModeOnlyWarned) {
    const std::string path = scratchDir() + "/mode2.qvx";
    writeAll(path, recording(modeSettings(2, 16), 1));
    struct Case {
        CaptureSettings sent;
        std::optional<std::string> refusal;
        std::string warning;
    };
    // The file holds pairs 16 apart. Mode 3 reads the same format and gets a warning, while mode 0
    // (8-bit samples) and mode 6 (pairs 15 apart) are refused. A refused case expects no warning,
    // so the two messages exclude each other.
    const Case cases[] = {
        {modeSettings(2, 16), std::nullopt, ""},
        {modeSettings(3, 16), std::nullopt, "quorvix: " + path + " was recorded in mode 2; replaying it in mode 3\n"},
        {modeSettings(0, 0),
         "quorvix: " + path +
             " holds 4-bit sample pairs 16 apart, which mode 0 cannot read (it reads 8-bit samples): replay it in "
             "mode 2 or 3, or leave the mode out",
         ""},
        {modeSettings(6, 15),
         "quorvix: " + path +
             " holds 4-bit sample pairs 16 apart, which mode 6 cannot read (it reads 4-bit sample pairs 15 apart): "
             "replay it in mode 2 or 3, or leave the mode out",
         ""},
    };
    for (const Case& c : cases) {
        // Each case has its own console and link, so no warning or refusal carries over from the
        // case before.
        CapturedConsole caseWarnings;
        auto link = ReplayLink::open(path, true, caseWarnings.console(), error);
        ASSERT_TRUE(link) << error;
        const auto bytes = c.sent.bytes();
        // The settings are the payload of a control message, sent here directly without a
        // TransferLoop. The outcome is then read from refusal(), which is empty when the settings
        // are accepted.
        link->controlMsg(1, 0x21, 123, 77, 88, bytes, 1000);
        EXPECT_EQ(link->refusal(), c.refusal);
        EXPECT_EQ(caseWarnings.text(), c.warning);
    }
}

TEST_F(Replay, PacedReapTimesOutAtItsDeadlineAndTheReadStaysQueued) {
    const std::string path = scratchDir() + "/deadline.qvx";
    writeAll(path, recording(CaptureSettings{}, 1));
    auto link = open(path, false);
    ASSERT_TRUE(link) << error;
    const auto handle = link->open(link->busses().at(0).devices.at(0));
    ASSERT_TRUE(handle);
    std::vector<std::uint8_t> buffer(kTransferBytes);
    const UsbContext context = link->bulkSetupAsync(*handle, kStreamEndpoint);
    // The buffer has to stay alive and unmoved until the read is reaped or freed, as the link
    // fills it in place.
    ASSERT_EQ(link->submitAsync(context, buffer), 0);
    // The buffer is due 1/16 s after the submit, later than a 10 ms deadline.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(link->reapAsync(context, 10), kUsbErrorTimeout);
    // 50 ms lies between the 10 ms deadline and the 62.5 ms at which the buffer is due, so passing
    // shows that the reap did not wait for the data.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
    // Reaps the same context without a new submit: the timeout must leave the read queued, and the
    // buffer then arrives whole.
    EXPECT_EQ(link->reapAsync(context, kReapTimeoutMs), static_cast<int>(kTransferBytes));
    EXPECT_EQ(buffer[0], 1);
    link->freeAsync(context);
}

TEST_F(Replay, PacedReplayDeliversSixteenBuffersASecond) {
    const std::string path = scratchDir() + "/paced.qvx";
    writeAll(path, recording(CaptureSettings{}, 4));
    auto link = open(path, false);
    ASSERT_TRUE(link) << error;
    TransferLoop loop(*link, out.console(), out.console());
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    LoopHooks hooks;
    hooks.packetSink = [](LinePacket, const PacketPlace&) { return true; };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(loop.run(hooks), LoopEnd::EndOfStream);
    // Four buffers are complete no earlier than 4/16 s after the reads were queued.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(240));
}

// --loop: the stream goes on from the first buffer after the last whole one (of a truncated
// file too); a file with no whole buffer still ends at once.
TEST_F(Replay, ALoopingReplayGoesOnFromTheFirstBufferAndAnEmptyOneStillEnds) {
    struct Case {
        int buffers;
        std::size_t trailing;
        std::vector<std::uint8_t> served;  // the first byte of each buffer, up to the loop's limit
        LoopEnd end;
    };
    // With a limit of seven buffers, a file of three starts over twice and a file of two three
    // times. The 1000 trailing bytes are 9s, which would show up in the served list if they were
    // replayed. For the file without buffers, looping has nothing to repeat, so the run must end
    // instead of spinning.
    const std::string dir = scratchDir();
    for (const Case& c : {Case{3, 0, {1, 2, 3, 1, 2, 3, 1}, LoopEnd::DurationReached},
                          Case{2, 1000, {1, 2, 1, 2, 1, 2, 1}, LoopEnd::DurationReached},
                          Case{0, 0, {}, LoopEnd::EndOfStream}}) {
        // The buffer count differs in every case, which keeps the file names apart.
        const std::string path = dir + "/loop" + std::to_string(c.buffers) + ".qvx";
        std::vector<std::uint8_t> bytes = recording(CaptureSettings{}, c.buffers);
        bytes.resize(bytes.size() + c.trailing, 9);
        writeAll(path, bytes);
        auto link = open(path);
        ASSERT_TRUE(link) << error;
        link->setLoop(true);
        TransferLoop loop(*link, out.console(), out.console());
        ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
        std::vector<std::uint8_t> served;
        LoopHooks hooks;
        hooks.recordBuffer = [&](std::span<const std::uint8_t> buffer) {
            served.push_back(buffer[0]);
            return true;
        };
        // The second argument ends the run after seven buffers; without a limit a looping replay
        // of a file with buffers would not reach an end of its own.
        EXPECT_EQ(loop.run(hooks, 7), c.end) << c.buffers;
        EXPECT_EQ(served, c.served) << c.buffers;
    }
}

// The transfer loop reaps nothing while paused (its pump stays in the pause), however long
// the pause, and the next buffer is then due a buffer's time after the resume: no read times
// out and the stream does not catch up on the time it stood still.
TEST_F(Replay, APausedReplayGoesOnAtItsPaceWhereItStopped) {
    const std::string path = scratchDir() + "/pause.qvx";
    writeAll(path, recording(CaptureSettings{}, 3));
    auto link = open(path, false);
    ASSERT_TRUE(link) << error;
    ASSERT_TRUE(link->paced());
    TransferLoop loop(*link, out.console(), out.console());
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> pumps;
    Clock::time_point resumed;
    LoopHooks hooks;
    hooks.pump = [&] {
        pumps.push_back(Clock::now());
        if (pumps.size() == 1) {
            link->pause();
            // Twice the reap timeout, so a link that let its clock run on through the pause would
            // already have buffers 2 and 3 due at the resume.
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * kReapTimeoutMs));
            link->resume();
            resumed = Clock::now();
        }
        // False lets the loop go on, so the run lasts until the end of the stream.
        return false;
    };
    EXPECT_EQ(loop.run(hooks), LoopEnd::EndOfStream);
    // One pump per buffer is expected. The check must stop the test here, because the lines below
    // index the second and third entries.
    ASSERT_EQ(pumps.size(), 3u);
    // Buffer 2 was due 1/16 s after buffer 1 when the pause began: less whatever the pump took
    // to pause, but never at once.
    EXPECT_GE(pumps[1] - resumed, std::chrono::milliseconds(25));
    // Buffers 2 and 3 are due 62.5 ms apart, so 50 ms allows for some jitter but not for a stream
    // that catches up after the pause.
    EXPECT_GE(pumps[2] - pumps[1], std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace quorvix::test
