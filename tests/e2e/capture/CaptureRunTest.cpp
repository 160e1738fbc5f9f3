/*
 * Runs the whole program and checks what a user sees of it: the exit status, the text on standard
 * output and standard error, and the files it leaves. The input is a stored recording, the virtual
 * grabber or a file made in a scratch folder. File sizes and contents are worked out from the
 * stream file's layout, a 64-byte header followed by buffers of 65536 bytes. In these cases status
 * 0 is a normal end, 1 a device or transfer failure, and 2 a refused request or a recording that
 * could not be written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/UsageFixture.h"

namespace quorvix::test {
namespace {

// Bytes in one buffer of the stream. Reports, durations and recordings all go by whole buffers.
constexpr std::size_t kBuffer = 65536;

// Path of a stored recording or of its picture. Within this namespace the container has to be
// written std::vector, as the plain name means this function.
std::string vector(const std::string& name) { return vectorsDir() + "/" + name; }

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// result.
std::vector<char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The search goes on one character after each hit, so overlapping matches would be counted too.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ProgramStart, WithoutArgumentsPrintsTheUsageAndEndsWithZero) {
    // --headless alone names neither a mode nor a source, so it counts as no arguments.
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--headless"}}) {
        const ProgramResult run = runQuorvix(args, 30);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, usageFixture());
        EXPECT_EQ(run.err, "");
    }
}

TEST(ProgramStart, HelpPrintsTheUsageAndTheOptions) {
    const ProgramResult run = runQuorvix({"--help"}, 30);
    EXPECT_EQ(run.exitStatus, 0);
    // The usage text comes first and unchanged; the list of options follows it.
    EXPECT_TRUE(run.out.starts_with(usageFixture()));
    EXPECT_NE(run.out.find("  --replay=FILE"), std::string::npos);
    EXPECT_NE(run.out.find("  --sim[=SCENE]"), std::string::npos);
}

TEST(ProgramStart, UnknownOptionIsOneLineAndStatusTwo) {
    const ProgramResult run = runQuorvix({"0", "--frobnicate"}, 30);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quorvix: unknown option '--frobnicate' (see --help)\n");
}

// Holds only on a machine with no grabber plugged in. The error line goes to standard output and
// the hint to standard error.
TEST(ProgramStart, WithoutADeviceTheLibusbLinkReportsCodeOneWithAHintAndStatusOne) {
    const ProgramResult run = runQuorvix({"0"}, 30);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "Error: usbOpenDevice failed (1).\n");
    EXPECT_EQ(run.err, "quorvix: no grabber (USB id 0815:4711) found: plug it in (--wait waits for it), "
                       "or run on the virtual grabber with --sim\n");
}

struct FailedReadCase {
    const char* name;
    const char* sim;
    const char* error;  // how the last line starts
};

class FailedRead : public ::testing::TestWithParam<FailedReadCase> {};

TEST_P(FailedRead, PrintsTheReapResultAndEndsWithStatusOne) {
    const ProgramResult run = runQuorvix({"0", GetParam().sim, "--headless", "--unpaced"}, 60);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    // The output ends with a newline, so the search starts one character before it and finds the
    // end of the line before. For "a\nb\n", of 4 characters, it starts at 2, finds the newline at
    // 1 and gives "b\n".
    const auto lastLine = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
    EXPECT_TRUE(lastLine.starts_with(GetParam().error)) << lastLine;
    // A result of 65536 would be a full buffer, not a failure. This matters for ShortRead, whose
    // expected text stops before the number because the count of bytes is left open.
    EXPECT_NE(lastLine, "Error: usb_reap_async(65536)\n");
    // The failure ends the run at once, with no second error after it.
    EXPECT_EQ(occurrences(run.out, "Error: "), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    VirtualGrabber, FailedRead,
    ::testing::Values(FailedReadCase{"Stall", "--sim=card,stall=0.5", "Error: usb_reap_async(-7)\n"},
                      FailedReadCase{"Unplug", "--sim=card,unplug=0.5", "Error: usb_reap_async(-4)\n"},
                      FailedReadCase{"ShortRead", "--sim=card,short=0.5", "Error: usb_reap_async("}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramStart, UnreadableSimulatorImageIsStatusTwo) {
    const ProgramResult run = runQuorvix({"0", "--sim=/nonexistent-folder/scene.png", "--headless"}, 30);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("/nonexistent-folder/scene.png"), std::string::npos) << run.err;
}

TEST(Replay, VectorRunsToTheEndOfTheStreamWithAReportEverySixteenBuffers) {
    const std::string file = vector("v-mode0.qvx");
    // The header is not part of the stream, so its 64 bytes come off before the buffers are
    // counted.
    const std::size_t buffers = (std::filesystem::file_size(file) - 64) / kBuffer;
    const ProgramResult run = runQuorvix({"0", "--replay=" + file, "--headless", "--unpaced"}, 60);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("Ok, Device found.\n\n\nFrameErrorRate =")) << run.out.substr(0, 200);
    EXPECT_TRUE(run.out.ends_with(" ms\nEnd of stream.\n")) << run.out;
    // The division rounds up, so a last group of fewer than sixteen buffers has its report too: 16
    // buffers give 1, 17 give 2.
    EXPECT_EQ(occurrences(run.out, "\nFrameErrorRate ="), (buffers + 15) / 16);
    EXPECT_EQ(run.out.find("Error: "), std::string::npos);
    EXPECT_EQ(run.err, "");
}

// The report's "Time" values, in order.
std::vector<int> reportedTimes(const std::string& out) {
    std::vector<int> times;
    const std::string label = "Time           =";
    for (auto at = out.find(label); at != std::string::npos; at = out.find(label, at + 1)) {
        // std::stoi skips the spaces after the label and stops at the first character that is not
        // a digit, so the unit behind the number does no harm.
        times.push_back(std::stoi(out.substr(at + label.size())));
    }
    return times;
}

// "Time" is the milliseconds mode 6's view passes took since the previous report: with every
// job decoded inside the pass (--deterministic) that is far from 0; modes 0 to 5 have no view
// pass and keep 0.
TEST(Report, TimeMeasuresModeSixsViewPasses) {
    const ProgramResult six =
        runQuorvix({"6", "--replay=" + vector("v-mode6.qvx"), "--unpaced", "--headless", "--deterministic"}, 120);
    ASSERT_EQ(six.exitStatus, 0) << six.err;
    const std::vector<int> sixTimes = reportedTimes(six.out);
    ASSERT_GE(sixTimes.size(), 2u) << six.out;
    // The largest value is tested, so single reports of 0 are allowed.
    EXPECT_GT(*std::max_element(sixTimes.begin(), sixTimes.end()), 0) << six.out;

    const ProgramResult zero = runQuorvix({"0", "--replay=" + vector("v-mode0.qvx"), "--unpaced", "--headless"}, 120);
    ASSERT_EQ(zero.exitStatus, 0) << zero.err;
    const std::vector<int> zeroTimes = reportedTimes(zero.out);
    // Without a report both lists below would be empty and would compare equal.
    ASSERT_FALSE(zeroTimes.empty());
    EXPECT_EQ(zeroTimes, std::vector<int>(zeroTimes.size(), 0));
}

TEST(Replay, RecordingAReplayGivesTheIdenticalFileTwice) {
    const std::string dir = scratchDir();
    std::string from = vector("v-mode3.qvx");
    for (const char* to : {"/once.qvx", "/twice.qvx"}) {
        const ProgramResult run = runQuorvix(
            {"3", "--replay=" + from, "--record=" + dir + to, "--headless", "--unpaced"}, 60);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(readAll(dir + to) == readAll(vector("v-mode3.qvx"))) << to;
        // The first recording is the input of the second run, so the second pass also shows that a
        // file the program wrote replays like the stored one.
        from = dir + to;
    }
}

TEST(Replay, DurationEndsAfterTheBufferThatReachesIt) {
    const std::string out = scratchDir() + "/two.qvx";
    const ProgramResult run =
        runQuorvix({"0", "--replay=" + vector("v-mode0.qvx"), "--record=" + out, "--duration=2", "--headless",
                    "--unpaced"}, 60);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with("End of stream.\n"));
    // Two seconds of stream are reached within the 32nd buffer, which is still kept whole: 64 + 32
    // x 65536 = 2097216 bytes. At sixteen buffers a report, that makes the two reports below.
    EXPECT_EQ(std::filesystem::file_size(out), 64 + 32 * kBuffer);
    EXPECT_EQ(occurrences(run.out, "\nFrameErrorRate ="), 2u);
}

// --loop: at its end the replay starts again; the recording goes on with it, so it holds the
// file's buffers over and over, and the run ends by --duration as a replay's end would.
TEST(Replay, ALoopingReplayGoesOnAtItsEndAndItsRecordingWithIt) {
    const std::string out = scratchDir() + "/looped.qvx";
    const std::vector<char> file = readAll(vector("v-mode3.qvx"));
    const std::size_t buffers = (file.size() - 64) / kBuffer;  // 22, under 1.5 s
    const ProgramResult run = runQuorvix({"3", "--replay=" + vector("v-mode3.qvx"), "--loop", "--record=" + out,
                                          "--duration=4", "--headless", "--unpaced"}, 60);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(occurrences(run.out, "End of stream."), 1u);
    EXPECT_EQ(run.out.find("Error: "), std::string::npos);
    const std::vector<char> recorded = readAll(out);
    // Four seconds take 64 buffers: the 22 of the file twice, then its first 20. The header is
    // written once, at the start, and not again when the replay starts over.
    ASSERT_EQ(recorded.size(), 64 + 64 * kBuffer);
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.begin() + 64, file.begin()));
    for (std::size_t i = 0; i < 64; ++i) {
        // The remainder leads back to the buffer of the file that was being replayed: recorded
        // buffer 22 must equal buffer 0, and recorded buffer 63 buffer 19.
        const auto from = file.begin() + static_cast<std::ptrdiff_t>(64 + (i % buffers) * kBuffer);
        EXPECT_TRUE(std::equal(from, from + kBuffer, recorded.begin() + static_cast<std::ptrdiff_t>(64 + i * kBuffer)))
            << "buffer " << i;
    }
}

TEST(Replay, PacedReplayKeepsTheStreamsRate) {
    const auto started = std::chrono::steady_clock::now();
    const ProgramResult run = runQuorvix(
        {"0", "--replay=" + vector("v-mode0.qvx"), "--duration=0.5", "--headless"}, 60);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // Only a lower bound, since a busy machine may take longer. It lies 20 ms under the half
    // second asked for.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(480));
}

TEST(Replay, TruncatedFileReplaysItsWholeBuffersWithAWarning) {
    const std::string dir = scratchDir();
    const std::string cut = dir + "/cut.qvx";
    std::filesystem::copy_file(vector("v-mode0.qvx"), cut);
    // Leaves three whole buffers and 1234 bytes of a fourth.
    std::filesystem::resize_file(cut, 64 + 3 * kBuffer + 1234);
    const ProgramResult run = runQuorvix({"0", "--replay=" + cut, "--record=" + dir + "/rec.qvx", "--headless",
                                          "--unpaced"}, 60);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "quorvix: " + cut + " is truncated: 1234 bytes after the last whole buffer ignored\n");
    EXPECT_TRUE(run.out.ends_with("End of stream.\n"));
    // The incomplete buffer is not recorded either, so the new file is 1234 bytes shorter than its
    // source.
    EXPECT_EQ(std::filesystem::file_size(dir + "/rec.qvx"), 64 + 3 * kBuffer);
}

TEST(Replay, MissingOrForeignFileIsRefusedBeforeTheLinkStarts) {
    const std::string dir = scratchDir();
    // The text is longer than the 64-byte header, so the file is refused for its content and not
    // for being too short.
    std::ofstream(dir + "/notes.qvx") << "these are not video lines, just some notes about them\n"
                                      << std::string(100, '.');
    struct Case {
        std::string path;
        std::string message;
    };
    for (const Case& c : {Case{dir + "/missing.qvx", "quorvix: cannot read " + dir + "/missing.qvx: No such file or directory\n"},
                          Case{dir + "/notes.qvx", "quorvix: " + dir + "/notes.qvx is not a stream file (no QVXSTRM1 header)\n"}}) {
        const ProgramResult run = runQuorvix({"0", "--replay=" + c.path, "--headless", "--unpaced"}, 30);
        EXPECT_EQ(run.exitStatus, 2);
        // Not even the device line is printed, as the file is checked before the link starts.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
    }
}

struct RefusedCase {
    const char* file;
    const char* mode;
    std::string why;  // after "quorvix: FILE "
};

class RefusedMode : public ::testing::TestWithParam<RefusedCase> {};

// Each sample format names the modes that read it.
TEST_P(RefusedMode, NamesTheModesTheFileCanBeReplayedIn) {
    const std::string file = vector(GetParam().file);
    const ProgramResult run = runQuorvix({GetParam().mode, "--replay=" + file, "--headless", "--unpaced"}, 30);
    EXPECT_EQ(run.exitStatus, 2);
    // Unlike an unreadable file, a mode that does not fit is refused after the device line has
    // been printed.
    EXPECT_EQ(run.out, "Ok, Device found.\n\n");
    EXPECT_EQ(run.err, "quorvix: " + file + " " + GetParam().why + "\n");
}

// Each of the three sample formats appears once as the file's and once as the mode's. The test
// names are made from the mode alone, so a further case needs a mode not used here yet.
INSTANTIATE_TEST_SUITE_P(
    SampleFormats, RefusedMode,
    ::testing::Values(
        RefusedCase{"v-mode0.qvx", "2",
                    "holds 8-bit samples, which mode 2 cannot read (it reads 4-bit sample pairs 16 apart): "
                    "replay it in mode 0, 1 or 4, or leave the mode out"},
        RefusedCase{"v-mode3.qvx", "6",
                    "holds 4-bit sample pairs 16 apart, which mode 6 cannot read (it reads 4-bit sample pairs 15 "
                    "apart): replay it in mode 2 or 3, or leave the mode out"},
        RefusedCase{"v-mode5.qvx", "0",
                    "holds 4-bit sample pairs 15 apart, which mode 0 cannot read (it reads 8-bit samples): "
                    "replay it in mode 5 or 6, or leave the mode out"}),
    [](const auto& info) { return std::string("Mode") + info.param.mode; });

// The adjustments matter because the replay runs with the defaults and is compared with the stored
// picture.
struct RecordedModeCase {
    const char* file;  // a vector recorded with default adjustments
    int mode;          // the mode in its header
};

class ReplayWithoutMode : public ::testing::TestWithParam<RecordedModeCase> {};

// The header's mode is the run's mode: the picture is the vector's own, pixel for pixel.
TEST_P(ReplayWithoutMode, RunsInTheRecordedMode) {
    const std::string snapshot = scratchDir() + "/picture.png";
    const ProgramResult run = runQuorvix({"--replay=" + vector(std::string(GetParam().file) + ".qvx"), "--unpaced",
                                          "--headless", "--deterministic", "--snapshot=" + snapshot},
                                         120);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The mode was not asked for, so the run says which one it took.
    EXPECT_EQ(run.err, "quorvix: replaying in mode " + std::to_string(GetParam().mode) + ", as recorded\n");
    EXPECT_TRUE(run.out.ends_with("End of stream.\n")) << run.out;
    const Picture expected = loadPicture(vector(std::string(GetParam().file) + ".png"));
    // Makes sure that the stored picture was loaded, so that the comparison is made against real
    // pixels.
    ASSERT_GT(expected.width, 0);
    EXPECT_EQ(countDifferences(loadPicture(snapshot), expected), 0);
}

// One file of each sample format: 8-bit samples, 4-bit pairs 16 apart, 4-bit pairs 15 apart.
INSTANTIATE_TEST_SUITE_P(SampleFormats, ReplayWithoutMode,
                         ::testing::Values(RecordedModeCase{"v-mode0", 0}, RecordedModeCase{"v-mode2", 2},
                                           RecordedModeCase{"v-mode6", 6}),
                         [](const auto& info) { return std::string(info.param.file).substr(2); });

// A header whose mode does not read the samples it holds (mode 0, 4-bit pairs 16 apart): the
// mode cannot be taken from it, and leaving the mode out is no advice.
TEST(Replay, AHeaderAtOddsWithItselfNeedsTheMode) {
    const std::string file = scratchDir() + "/odd.qvx";
    std::vector<char> bytes = readAll(vector("v-mode2.qvx"));
    ASSERT_GT(bytes.size(), 64u);
    // The settings block starts at byte 16 and its mode word lies 16 bytes into it. The word's
    // lowest byte is stored first, so changing this one byte turns mode 2 into mode 0 and leaves
    // the samples as they were.
    bytes[16 + 16] = 0;  // the settings block's mode word, 2 before
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const ProgramResult left = runQuorvix({"--replay=" + file, "--headless", "--unpaced"}, 30);
    EXPECT_EQ(left.exitStatus, 2);
    EXPECT_EQ(left.out, "");
    EXPECT_EQ(left.err, "quorvix: " + file +
                            " names mode 0 in its header, which cannot read the 4-bit sample pairs 16 apart it "
                            "holds: give the mode (2 or 3)\n");

    // The advice ends without "or leave the mode out", which the other refusals offer, because
    // this file is refused without a mode as well.
    const ProgramResult refused = runQuorvix({"0", "--replay=" + file, "--headless", "--unpaced"}, 30);
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.err, "quorvix: " + file +
                               " holds 4-bit sample pairs 16 apart, which mode 0 cannot read (it reads 8-bit "
                               "samples): replay it in mode 2 or 3\n");

    // What decides is whether the mode can read the samples. Mode 2 can, so the differing mode in
    // the header only brings a warning.
    const ProgramResult given = runQuorvix({"2", "--replay=" + file, "--headless", "--unpaced"}, 60);
    EXPECT_EQ(given.exitStatus, 0) << given.err;
    EXPECT_EQ(given.err, "quorvix: " + file + " was recorded in mode 0; replaying it in mode 2\n");
}

TEST(Replay, OtherModeWithTheSameFormatOnlyWarns) {
    const std::string file = vector("v-mode0.qvx");
    // Mode 4 reads 8-bit samples as mode 0 does, so the replay goes ahead.
    const ProgramResult run = runQuorvix({"4", "--replay=" + file, "--headless", "--unpaced", "--duration=0.1"}, 30);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "quorvix: " + file + " was recorded in mode 0; replaying it in mode 4\n");
    EXPECT_TRUE(run.out.ends_with("End of stream.\n"));
}

TEST(Replay, RecordingOverTheReplayedFileIsRefused) {
    const std::string copy = scratchDir() + "/same.qvx";
    // Works on a copy, so the stored recording is not at risk if the refusal fails to come.
    std::filesystem::copy_file(vector("v-mode0.qvx"), copy);
    const ProgramResult run =
        runQuorvix({"0", "--replay=" + copy, "--record=" + copy, "--headless", "--unpaced"}, 30);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "quorvix: --record would overwrite the replayed file " + copy + "\n");
    // Opening the file for writing would have emptied it, so the unchanged size shows that the
    // refusal came before that.
    EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(vector("v-mode0.qvx")));
}

// A recording write that fails mid-run (the file size limit: 512 KiB, the header and 7 whole
// buffers) ends the run with status 2 and the message; the recording keeps its whole buffers
// and replays, and the snapshot is still written.
TEST(Record, AFailedWriteEndsTheRunWithStatusTwo) {
    const std::string dir = scratchDir();
    // Going over the limit raises XFSZ, which would kill the program. An ignored signal stays
    // ignored across exec, so the write fails with an error that the program can report. The limit
    // counts blocks of 512 bytes: 1024 of them are 524288 bytes. The argument after the command
    // text becomes $0, the program to run, and the rest are its arguments.
    const std::string command = "trap '' XFSZ; ulimit -f 1024; exec \"$0\" \"$@\"";
    const ProgramResult run =
        runProgram("/bin/sh",
                   {"-c", command, quorvixExe(), "0", "--sim", "--unpaced", "--headless", "--duration=10",
                    "--record=" + dir + "/cut.qvx", "--snapshot=" + dir + "/cut.png"},
                   60);
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_EQ(run.err, "quorvix: cannot write " + dir + "/cut.qvx: File too large\n");
    // The failed write has to be what ends the run; reaching the ten seconds would print this
    // line.
    EXPECT_EQ(run.out.find("End of stream."), std::string::npos) << "ended before its duration: " << run.out;
    // The header and 7 buffers take 458816 bytes. An eighth would bring the file to 524352, which
    // is 64 over the limit, so the part of it that did fit has to be removed again.
    EXPECT_EQ(std::filesystem::file_size(dir + "/cut.qvx"), 64u + 7 * kBuffer) << "the whole buffers, no tail";
    EXPECT_TRUE(std::filesystem::exists(dir + "/cut.png"));
    // Given no mode, so the header of the cut recording must be intact as well as its buffers.
    const ProgramResult replay = runQuorvix({"--replay=" + dir + "/cut.qvx", "--unpaced", "--headless"}, 60);
    EXPECT_EQ(replay.exitStatus, 0) << replay.err;
    EXPECT_EQ(replay.err, "quorvix: replaying in mode 0, as recorded\n");
}

TEST(Snapshot, ModeWithoutRendererHasNoPicture) {
    const std::string png = scratchDir() + "/none.png";
    const ProgramResult run = runQuorvix(
        {"12", "--replay=" + vector("v-mode0.qvx"), "--headless", "--unpaced", "--snapshot=" + png}, 30);
    // A mode without a picture is no failure: the stream is still read to its end, and the
    // snapshot asked for brings a message and no file.
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(run.out.ends_with("End of stream.\n"));
    EXPECT_EQ(run.err, "quorvix: mode 12 is not one of 0 to 6: the capture runs without a picture\n"
                       "quorvix: " + vector("v-mode0.qvx") + " was recorded in mode 0; replaying it in mode 12\n"
                       "quorvix: mode 12 has no picture; no snapshot written\n");
    EXPECT_FALSE(std::filesystem::exists(png));
}

TEST(Snapshot, UnwritableSnapshotIsRefusedBeforeTheRunWithStatusTwo) {
    const ProgramResult run = runQuorvix({"0", "--replay=" + vector("v-mode0.qvx"), "--headless", "--unpaced",
                                          "--duration=0.5", "--snapshot=/nonexistent-folder/pic.png"}, 30);
    EXPECT_EQ(run.exitStatus, 2);
    // Nothing is printed on standard output, so the folder was checked before the capture began
    // and not when the picture was due to be written.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quorvix: cannot write snapshot /nonexistent-folder/pic.png: folder /nonexistent-folder does not exist\n");
}

}  // namespace
}  // namespace quorvix::test
