// Runs of the whole program against the files the user keeps: each row is a run and the state
// it must leave every file of its folder in. The folder starts with an old recording, video and
// snapshot, write-protected ones, links to the recording (and one to a recording not made yet),
// named pipes and streams with a foreign header or only idle packets; afterwards it holds
// exactly the files the row names, no temporary ones, and every link still points where it did.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"
#include "tests/video/VideoTestSupport.h"

namespace quorvix::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kHeader = 64;
constexpr std::uint64_t kBuffer = 65536;
constexpr uid_t kNobody = 65534;

std::vector<char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// How a row runs the program.
enum class Through {
    Plain,
    FileSizeLimit,   // files can grow to 2 MiB only (prlimit), as on a full 2 MiB disk
    SmallFileLimit,  // files can grow to 4 KiB only: no picture fits
    PipeIntoHead,    // standard output piped into `head -3`, which soon closes it
    AnotherUser,     // as the user nobody, who owns the folder but not the files in it
    TwoSignals,      // two SIGINTs in a row, 2 s after the start
    Killed,          // SIGKILL, 2 s after the start
    SignalAfterASecond,  // one SIGINT a second after it was started, whatever it printed
    StdoutThroughAPipe,  // standard output piped through cat into the row's `into` file
    StdoutIntoAFile,     // standard output redirected into the row's `into` file
    StdoutIntoAShortReader,  // standard output piped into `head -c 20000000` (a second of mode 6), which then closes it
    SlowPipeReader,  // a named pipe `feed`, read at 1 MB/s into the row's `into` file
};

struct FileState {
    enum class Is {
        Unchanged,     // the bytes (and permissions) it had before the run
        Absent,        // never made
        Recording,     // a stream file of whole buffers (`count` of them, at least one if 0)
        Picture,       // an image of width x height
        EmptyPicture,  // an image of width x height, all black
        Video,         // a video ffprobe reads whole: `count` frames (at least one if 0), as many as
                       // the run's summary line says it wrote
        KilledVideo,   // a video ffprobe reads whole, at least one frame: its writer was killed
        EmptyVideo,    // a video of one black frame of width x height
        Yuv4Mpeg,      // a YUV4MPEG2 stream of whole frames, at least one
        Pipe,          // still the named pipe
    };
    std::string name;
    Is is;
    std::uint64_t count = 0;
    int width = 0;
    int height = 0;
};
using Is = FileState::Is;

struct RunRow {
    const char* name;
    std::vector<std::string> args;  // "{dir}" is the row's folder, "{vectors}" the vectors'
    Through through;
    int exitStatus;       // -1: killed
    std::string errLine;  // a whole line standard error must hold; empty: say nothing of it
    std::vector<FileState> after;
    std::string into = {};  // the file in the folder that standard output or the pipe's reader fills
};
void PrintTo(const RunRow& row, std::ostream* out) { *out << row.name; }

std::string expand(std::string text, const std::string& dir) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir}, {"{vectors}", vectorsDir()}}) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// A valid file name of 250 bytes: its temporary name must fit as well.
const std::string kLongName = std::string(246, 'n') + ".qvx";

// The folder every row starts from; the links are compared by where they point.
const std::vector<std::string> kMadeFiles = {"old.qvx", "old.mkv",   "old.png",  "linked.png", "linked.mkv",
                                             "alias.png", "ahead.png", "ro.qvx", "ro.mkv",     "ro.png",
                                             "pipe.qvx",  "pipe.png",  "header128.qvx", "idle6.qvx"};
const std::map<std::string, std::string> kLinks = {{"alias.png", "old.qvx"}, {"ahead.png", "new.qvx"}};
const std::set<std::string> kPipes = {"pipe.qvx", "pipe.png"};

void makeFolder(const std::string& dir) {
    const std::vector<char> recording = readBytes(vectorsDir() + "/v-mode0.qvx");
    ASSERT_GT(recording.size(), kHeader + kBuffer);
    writeBytes(dir + "/old.qvx", recording);
    writeBytes(dir + "/old.mkv", std::vector<char>(recording.begin(), recording.begin() + 100000));
    fs::copy_file(vectorsDir() + "/v-mode0.png", dir + "/old.png");
    fs::create_hard_link(dir + "/old.qvx", dir + "/linked.png");
    fs::create_hard_link(dir + "/old.qvx", dir + "/linked.mkv");
    for (const auto& [link, target] : kLinks) fs::create_symlink(target, dir + "/" + link);
    // Write-protected, as another user would leave them.
    for (const char* name : {"ro.qvx", "ro.mkv", "ro.png"}) {
        fs::copy_file(dir + (std::string(name).ends_with(".png") ? "/old.png" : "/old.qvx"), dir + "/" + name);
        ASSERT_EQ(::chmod((dir + "/" + name).c_str(), 0444), 0);
    }
    for (const std::string& pipe : kPipes) ASSERT_EQ(::mkfifo((dir + "/" + pipe).c_str(), 0666), 0);
    std::vector<char> foreign = recording;
    foreign[8] = static_cast<char>(128);  // the header size field, little-endian
    writeBytes(dir + "/header128.qvx", foreign);
    // A mode 6 header and two buffers of packets none of which is valid.
    std::vector<char> idle = readBytes(vectorsDir() + "/v-mode6.qvx");
    idle.resize(kHeader);
    idle.resize(kHeader + 2 * kBuffer, 0);
    writeBytes(dir + "/idle6.qvx", idle);
}

// Reads the named pipe `from` (waiting up to 20 s for a writer) at about 1 MB a second into
// the file `into`, to its end.
class SlowReader {
public:
    SlowReader(std::string from, std::string into) : thread_([from, into] { copy(from, into); }) {}
    ~SlowReader() { thread_.join(); }

private:
    static void copy(const std::string& from, const std::string& into) {
        const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::ofstream out(into, std::ios::binary);
        if (in < 0) return;
        std::vector<char> chunk(64 << 10);
        bool writerCame = false;
        for (const auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
            pollfd ready{in, POLLIN, 0};
            ::poll(&ready, 1, 100);
            const ssize_t n = ::read(in, chunk.data(), chunk.size());
            if (n > 0) {
                writerCame = true;
                out.write(chunk.data(), n);
                std::this_thread::sleep_for(std::chrono::microseconds(n));  // 1 byte a microsecond
            } else if (n == 0 && writerCame) {
                break;  // the writer closed it
            } else if (n == 0) {
                std::this_thread::sleep_for(10ms);  // no writer yet
            }
        }
        ::close(in);
    }

    std::thread thread_;
};

// Waits for the run to start streaming and `seconds` more, then sends it `signals`, 10 ms apart.
ProgramResult runSignalled(const std::vector<std::string>& args, std::chrono::milliseconds wait,
                           const std::vector<int>& signals, bool afterStart) {
    RunningProgram program(quorvixExe(), args);
    if (afterStart && !program.waitForOutput("Ok, Device found.", 30)) ADD_FAILURE() << "the run did not start";
    std::this_thread::sleep_for(wait);
    for (const int number : signals) {
        program.signal(number);
        std::this_thread::sleep_for(10ms);
    }
    return program.finish(20);
}

// Runs `args` through bash, between `before` and `after`.
ProgramResult runInShell(const std::vector<std::string>& args, const std::string& before, const std::string& after,
                         double seconds) {
    std::vector<std::string> wrapped = {"-c", before + "\"$0\" \"$@\" " + after, quorvixExe()};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return runProgram("/bin/bash", wrapped, seconds);
}

ProgramResult runRow(const RunRow& row, const std::string& dir) {
    std::vector<std::string> args;
    for (const std::string& arg : row.args) args.push_back(expand(arg, dir));
    const std::string into = dir + "/" + row.into;
    std::vector<std::string> wrapped;
    switch (row.through) {
    case Through::Plain:
        // A named pipe without a reader or writer: a run that opens it and waits is killed.
        return runQuorvix(args, 15.0);
    case Through::FileSizeLimit:
    case Through::SmallFileLimit:
        // Past the limit a write fails with EFBIG as one fails with ENOSPC on a full disk, and
        // the process gets SIGXFSZ, whose default action ends it.
        wrapped = {row.through == Through::FileSizeLimit ? "--fsize=2097152" : "--fsize=4096", quorvixExe()};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return runProgram("/usr/bin/prlimit", wrapped, 60.0);
    case Through::PipeIntoHead:
        // With SIGPIPE as the terminal gives it; the program's own status, not head's.
        return runInShell(args, "env --default-signal=PIPE ", "| head -3 >/dev/null; exit ${PIPESTATUS[0]}", 60.0);
    case Through::AnotherUser:
        if (::geteuid() != 0) return runQuorvix(args, 30.0);  // already not the files' owner
        EXPECT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
        wrapped = {"--reuid=65534", "--regid=65534", "--clear-groups", quorvixExe()};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return runProgram("/usr/bin/setpriv", wrapped, 30.0);
    case Through::TwoSignals:
        return runSignalled(args, 2s, {SIGINT, SIGINT}, true);
    case Through::Killed:
        return runSignalled(args, 2s, {SIGKILL}, true);
    case Through::SignalAfterASecond:
        return runSignalled(args, 1s, {SIGINT}, false);
    case Through::StdoutThroughAPipe:
        return runInShell(args, "", "| cat > '" + into + "'; exit ${PIPESTATUS[0]}", 60.0);
    case Through::StdoutIntoAFile:
        return runInShell(args, "", "> '" + into + "'", 60.0);
    case Through::StdoutIntoAShortReader:
        // A run that does not end by itself is killed after 20 s (status 137).
        return runInShell(args, "timeout -s KILL 20 ", "| head -c 20000000 > /dev/null; exit ${PIPESTATUS[0]}", 60.0);
    case Through::SlowPipeReader: {
        EXPECT_EQ(::mkfifo((dir + "/feed").c_str(), 0600), 0);
        const SlowReader reader(dir + "/feed", into);
        return runQuorvix(args, 40.0);
    }
    }
    return {};
}

// "quorvix: video PATH: N frames written", N; -1 when the run did not say.
long framesReported(const std::string& err, const std::string& path) {
    std::smatch match;
    const std::regex line("quorvix: video " + std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"(: (\d+) frames written)");
    return std::regex_search(err, match, line) ? std::stol(match[1]) : -1;
}

// Whole YUV4MPEG2 frames: the header line gives their size (4:4:4, 8 bits).
void expectWholeYuv4MpegFrames(const std::vector<char>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t headerEnd = text.find('\n');
    ASSERT_NE(headerEnd, std::string::npos) << "no YUV4MPEG2 header line";
    std::smatch match;
    const std::string header = text.substr(0, headerEnd);
    ASSERT_TRUE(std::regex_search(header, match, std::regex(R"(^YUV4MPEG2 W(\d+) H(\d+) .*C444)"))) << header;
    const std::size_t frameBytes = yuv4MpegFrameBytes(std::stoi(match[1]), std::stoi(match[2]));
    const std::size_t body = bytes.size() - headerEnd - 1;
    EXPECT_GE(body / frameBytes, 1u);
    EXPECT_EQ(body % frameBytes, 0u) << body / frameBytes << " frames and " << body % frameBytes << " bytes";
}

void expectState(const FileState& state, const std::string& dir, const std::vector<char>& before,
                 const ProgramResult& run) {
    const std::string path = dir + "/" + state.name;
    switch (state.is) {
    case Is::Unchanged:
        EXPECT_TRUE(readBytes(path) == before) << "changed";
        break;
    case Is::Absent:
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        break;
    case Is::Recording: {
        const std::vector<char> bytes = readBytes(path);
        ASSERT_GE(bytes.size(), kHeader + kBuffer);
        EXPECT_EQ(std::string(bytes.data(), 8), "QVXSTRM1");
        EXPECT_EQ((bytes.size() - kHeader) % kBuffer, 0u) << bytes.size() << " bytes: a partial buffer at the end";
        if (state.count != 0) {
            EXPECT_EQ((bytes.size() - kHeader) / kBuffer, state.count);
        }
        break;
    }
    case Is::Picture:
    case Is::EmptyPicture: {
        const Picture picture = loadPicture(path);
        EXPECT_EQ(picture.width, state.width);
        EXPECT_EQ(picture.height, state.height);
        long lit = 0;
        for (const std::uint32_t pixel : picture.pixels) lit += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
        if (state.is == Is::EmptyPicture) {
            EXPECT_EQ(lit, 0);
        } else {
            EXPECT_GT(lit, 0);
        }
        break;
    }
    case Is::Video:
    case Is::KilledVideo: {
        ASSERT_TRUE(fs::is_regular_file(path));
        const long frames = std::stol("0" + probeStream(path)["nb_read_frames"]);
        EXPECT_GE(frames, 1);
        if (state.is == Is::KilledVideo) break;
        EXPECT_EQ(frames, framesReported(run.err, path)) << "frames in the file against the run's count";
        if (state.count != 0) {
            EXPECT_EQ(frames, static_cast<long>(state.count));
        }
        break;
    }
    case Is::EmptyVideo: {
        ASSERT_TRUE(fs::is_regular_file(path));
        const std::vector<Picture> frames = decodeFrames(path, state.width, state.height);
        ASSERT_EQ(frames.size(), 1u);
        for (const std::uint32_t pixel : frames.front().pixels) ASSERT_EQ(pixel, 0u);
        break;
    }
    case Is::Yuv4Mpeg:
        expectWholeYuv4MpegFrames(readBytes(path));
        break;
    case Is::Pipe: {
        struct stat facts {};
        EXPECT_EQ(::lstat(path.c_str(), &facts), 0);
        EXPECT_TRUE(S_ISFIFO(facts.st_mode));
        break;
    }
    }
}

class RunLeavesItsFiles : public testing::TestWithParam<RunRow> {};

TEST_P(RunLeavesItsFiles, AsTheRowSays) {
    const RunRow& row = GetParam();
    const std::string dir = scratchDir();
    makeFolder(dir);
    // The pipes are not read, and the symbolic links are compared by where they point.
    const auto compared = [](const std::string& name) { return !kPipes.contains(name) && !kLinks.contains(name); };
    std::map<std::string, std::vector<char>> before;
    std::map<std::string, fs::perms> permissions;
    for (const std::string& name : kMadeFiles) {
        if (!compared(name)) continue;
        before[name] = readBytes(dir + "/" + name);
        permissions[name] = fs::status(dir + "/" + name).permissions();
    }

    const ProgramResult run = runRow(row, dir);
    EXPECT_EQ(run.exitStatus, row.exitStatus) << run.out << run.err;
    if (!row.errLine.empty()) {
        EXPECT_NE(("\n" + run.err).find("\n" + expand(row.errLine, dir) + "\n"), std::string::npos) << run.err;
    }

    // The folder: every file made before the run is unchanged unless the row says otherwise,
    // and nothing else is there but what the row names.
    std::set<std::string> expected(kMadeFiles.begin(), kMadeFiles.end());
    if (row.through == Through::SlowPipeReader) expected.insert("feed");
    for (const FileState& state : row.after) {
        if (state.is == Is::Absent) {
            expected.erase(state.name);
        } else {
            expected.insert(state.name);
        }
    }
    std::set<std::string> present;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) present.insert(entry.path().filename().string());
    EXPECT_EQ(present, expected);

    std::set<std::string> unchanged;
    for (const std::string& name : kMadeFiles) {
        if (compared(name)) unchanged.insert(name);
    }
    for (const FileState& state : row.after) {
        SCOPED_TRACE(state.name);
        unchanged.erase(state.name);
        expectState(state, dir, before[state.name], run);
        if (state.is == Is::Unchanged && permissions.contains(state.name)) {
            EXPECT_EQ(fs::status(dir + "/" + state.name).permissions(), permissions[state.name]);
        }
    }
    for (const std::string& name : unchanged) {
        EXPECT_TRUE(readBytes(dir + "/" + name) == before[name]) << name << " changed";
        EXPECT_EQ(fs::status(dir + "/" + name).permissions(), permissions[name]) << name;
    }
    for (const auto& [link, target] : kLinks) {
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(dir + "/" + link, error).string(), target) << link << ": " << error.message();
    }
    for (const std::string& pipe : kPipes) expectState({pipe, Is::Pipe}, dir, {}, run);
}

const std::vector<std::string> kCard3s = {"0", "--sim=card", "--unpaced", "--headless", "--duration=3"};
const std::vector<std::string> kBall2s = {"6", "--sim=ball", "--unpaced", "--headless", "--duration=2"};
// Paced, until a signal ends it.
const std::vector<std::string> kBallLive = {"6", "--sim=ball", "--headless"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunLeavesItsFiles,
    testing::Values(
        // Two options naming one file: refused before anything is opened, by device and inode.
        RunRow{"SnapshotOntoAHardLinkOfTheReplayedFile",
               {"0", "--replay={dir}/old.qvx", "--unpaced", "--headless", "--snapshot={dir}/linked.png"},
               Through::Plain, 2, "quorvix: --snapshot would overwrite the replayed file {dir}/linked.png",
               {{"old.qvx", Is::Unchanged}}},
        RunRow{"SnapshotOntoASymbolicLinkOfTheReplayedFile",
               {"0", "--replay={dir}/old.qvx", "--unpaced", "--headless", "--snapshot={dir}/alias.png"},
               Through::Plain, 2, "quorvix: --snapshot would overwrite the replayed file {dir}/alias.png",
               {{"old.qvx", Is::Unchanged}}},
        RunRow{"VideoOntoTheReplayedFile",
               {"0", "--replay={dir}/old.qvx", "--unpaced", "--headless", "--video={dir}/linked.mkv"},
               Through::Plain, 2, "quorvix: --video would overwrite the replayed file {dir}/linked.mkv",
               {{"old.qvx", Is::Unchanged}}},
        RunRow{"RecordingAndSnapshotIntoOneNewFile", with(kCard3s, {"--record={dir}/same.png", "--snapshot={dir}/same.png"}),
               Through::Plain, 2, "quorvix: --record and --snapshot name the same file {dir}/same.png",
               {{"same.png", Is::Absent}}},
        // ... also through a link to a name the run has not made yet.
        RunRow{"SnapshotThroughALinkToTheRecordingStillToBeMade",
               with(kCard3s, {"--record={dir}/new.qvx", "--snapshot={dir}/ahead.png"}), Through::Plain, 2,
               "quorvix: --record and --snapshot name the same file {dir}/ahead.png", {{"new.qvx", Is::Absent}}},
        // A run that records nothing leaves the file it would have replaced.
        RunRow{"RecordingWithoutAGrabber", {"0", "--headless", "--record={dir}/new.qvx"}, Through::Plain, 1,
               "quorvix: no grabber (USB id 0815:4711) found: plug it in (--wait waits for it), or run on the virtual "
               "grabber with --sim",
               {{"new.qvx", Is::Absent}}},
        RunRow{"RecordingOverAnOldOneWithoutAGrabber", {"0", "--headless", "-y", "--record={dir}/old.qvx"},
               Through::Plain, 1, "", {{"old.qvx", Is::Unchanged}}},
        RunRow{"RecordingOfARefusedReplay",
               {"6", "--replay={vectors}/v-mode2.qvx", "--unpaced", "--headless", "--record={dir}/new.qvx"},
               Through::Plain, 2,
               "quorvix: {vectors}/v-mode2.qvx holds 4-bit sample pairs 16 apart, which mode 6 cannot read (it "
               "reads 4-bit sample pairs 15 apart): replay it in mode 2 or 3, or leave the mode out",
               {{"new.qvx", Is::Absent}}},
        // An existing recording or video is replaced only when the user says so; the hard links
        // keep the old one.
        RunRow{"RecordingOverAnOldOne", with(kCard3s, {"--record={dir}/old.qvx"}), Through::Plain, 2,
               "quorvix: --record: {dir}/old.qvx exists; add -y (--overwrite) to replace it",
               {{"old.qvx", Is::Unchanged}}},
        RunRow{"VideoOverAnOldOne", with(kCard3s, {"--video={dir}/old.mkv"}), Through::Plain, 2,
               "quorvix: --video: {dir}/old.mkv exists; add -y (--overwrite) to replace it",
               {{"old.mkv", Is::Unchanged}}},
        RunRow{"RecordingAndVideoOverOldOnesWhenAskedTo",
               with(kBall2s, {"-y", "--record={dir}/old.qvx", "--video={dir}/old.mkv"}), Through::Plain, 0, "",
               {{"old.qvx", Is::Recording, 32}, {"old.mkv", Is::Video, 51}, {"linked.png", Is::Unchanged}}},
        // A file the user may not write is refused, as the shell's > refuses it.
        RunRow{"WriteProtectedRecording", with(kCard3s, {"--record={dir}/ro.qvx"}), Through::AnotherUser, 2,
               "quorvix: cannot write {dir}/ro.qvx: Permission denied", {{"ro.qvx", Is::Unchanged}}},
        RunRow{"WriteProtectedVideo", with(kCard3s, {"-y", "--video={dir}/ro.mkv"}), Through::AnotherUser, 2,
               "quorvix: cannot write video {dir}/ro.mkv: Permission denied", {{"ro.mkv", Is::Unchanged}}},
        RunRow{"WriteProtectedSnapshot", with(kCard3s, {"--snapshot={dir}/ro.png"}), Through::AnotherUser, 2,
               "quorvix: cannot write snapshot {dir}/ro.png: the file is not writable", {{"ro.png", Is::Unchanged}}},
        // A full disk (here a file size limit): the recording ends on its last whole buffer (31
        // fit in 2 MiB), the video on its last whole frame, each saying why; the snapshot is
        // still written.
        RunRow{"RecordingOntoAFullDisk", with(kCard3s, {"--record={dir}/new.qvx"}), Through::FileSizeLimit, 2,
               "quorvix: cannot write {dir}/new.qvx: File too large", {{"new.qvx", Is::Recording, 31}}},
        RunRow{"RecordingVideoAndSnapshotOntoAFullDisk",
               with(kCard3s, {"--record={dir}/new.qvx", "--video={dir}/new.mkv", "--snapshot={dir}/new.png"}),
               Through::FileSizeLimit, 2, "quorvix: cannot write {dir}/new.qvx: File too large",
               {{"new.qvx", Is::Recording, 31}, {"new.mkv", Is::Video}, {"new.png", Is::Picture, 0, 1888, 576}}},
        RunRow{"VideoOntoAFullDisk", with(kBall2s, {"--video={dir}/new.mkv"}), Through::FileSizeLimit, 2,
               "quorvix: video {dir}/new.mkv: cannot write: File too large; the video ends here",
               {{"new.mkv", Is::Video}}},
        RunRow{"RecordingOverAnOldOneOntoAFullDisk", with(kCard3s, {"-y", "--record={dir}/old.qvx"}),
               Through::FileSizeLimit, 2, "quorvix: cannot write {dir}/old.qvx: File too large",
               {{"old.qvx", Is::Recording, 31}, {"linked.png", Is::Unchanged}}},
        // A snapshot that cannot be written whole keeps the old one and says why.
        RunRow{"SnapshotOverAnOldOneOntoAFullDisk", with(kCard3s, {"--snapshot={dir}/old.png"}),
               Through::SmallFileLimit, 2, "quorvix: cannot write snapshot {dir}/old.png: File too large",
               {{"old.png", Is::Unchanged}}},
        RunRow{"SnapshotOverAnOldOne", with(kCard3s, {"--snapshot={dir}/old.png"}), Through::Plain, 0, "",
               {{"old.png", Is::Picture, 0, 1888, 576}}},
        // Names as long as the folder takes.
        RunRow{"RecordingUnderALongName", with(kCard3s, {"--record={dir}/" + kLongName}), Through::Plain, 0, "",
               {{kLongName, Is::Recording, 48}}},
        // No video came: the mode's picture as it is, empty, and a line that says so.
        RunRow{"SnapshotWhenEveryLineIsDropped",
               {"0", "--sim=card,drop=1", "--unpaced", "--headless", "--duration=1", "--snapshot={dir}/empty.png"},
               Through::Plain, 0, "quorvix: no video arrived; the snapshot is empty",
               {{"empty.png", Is::EmptyPicture, 0, 1888, 576}}},
        RunRow{"SnapshotOfAnIdleReplay",
               {"6", "--replay={dir}/idle6.qvx", "--unpaced", "--headless", "--snapshot={dir}/empty.png"},
               Through::Plain, 0, "quorvix: no video arrived; the snapshot is empty",
               {{"empty.png", Is::EmptyPicture, 0, 472, 573}}},
        RunRow{"VideoOfAnIdleReplay", {"6", "--replay={dir}/idle6.qvx", "--unpaced", "--headless", "--video={dir}/new.mkv"},
               Through::Plain, 0, "quorvix: no video arrived; the video is one empty frame",
               {{"new.mkv", Is::EmptyVideo, 1, 472, 573}}},
        // Ended from outside: a second signal still lets every file close; a killed run leaves
        // the recording and the video readable under their names (the snapshot is made at the
        // end, so there is none).
        RunRow{"TwoSignals",
               with(kBallLive, {"--record={dir}/new.qvx", "--video={dir}/new.mkv", "--snapshot={dir}/new.png"}),
               Through::TwoSignals, 128 + SIGINT, "",
               {{"new.qvx", Is::Recording}, {"new.mkv", Is::Video}, {"new.png", Is::Picture, 0, 472, 573}}},
        RunRow{"Killed", with(kBallLive, {"--record={dir}/new.qvx", "--video={dir}/new.mkv", "--snapshot={dir}/new.png"}),
               Through::Killed, -1, "", {{"new.qvx", Is::Recording}, {"new.mkv", Is::KilledVideo}}},
        RunRow{"KilledWritingMp4", with(kBallLive, {"--video={dir}/new.mp4"}), Through::Killed, -1, "",
               {{"new.mp4", Is::KilledVideo}}},
        // Named pipes: a reader is waited for only as long as no signal came, or at the end for
        // a bounded time; a slow reader gets whole frames; one nobody opened fails the video.
        RunRow{"RecordingIntoAPipeWithoutAReader", with(kCard3s, {"--record={dir}/pipe.qvx"}),
               Through::SignalAfterASecond, 128 + SIGINT,
               "quorvix: waiting for a reader of {dir}/pipe.qvx; Ctrl-C ends the wait", {}},
        RunRow{"SnapshotIntoAPipeWithoutAReader",
               {"0", "--sim=card", "--unpaced", "--headless", "--duration=0.5", "--snapshot={dir}/pipe.png"},
               Through::Plain, 2, "quorvix: cannot write snapshot {dir}/pipe.png: nobody opened the pipe within 2 s",
               {}},
        RunRow{"VideoIntoAPipeNobodyReads", with(kBall2s, {"--video={dir}/pipe.qvx"}), Through::Plain, 2,
               "quorvix: video {dir}/pipe.qvx: nobody read the video", {}},
        RunRow{"VideoIntoASlowPipe", {"6", "--sim=ball", "--headless", "--duration=1", "--video={dir}/feed"},
               Through::SlowPipeReader, 0, "", {{"read.y4m", Is::Yuv4Mpeg}}, "read.y4m"},
        // Standard output as the data: every console line goes to standard error instead.
        RunRow{"RecordingToStandardOutputThroughAPipe", with(kCard3s, {"--record=/dev/stdout"}),
               Through::StdoutThroughAPipe, 0, "Ok, Device found.", {{"piped.qvx", Is::Recording, 48}}, "piped.qvx"},
        RunRow{"RecordingToDash", with(kCard3s, {"--record=-"}), Through::StdoutIntoAFile, 0, "End of stream.",
               {{"out.qvx", Is::Recording, 48}}, "out.qvx"},
        RunRow{"RecordingIntoTheFileStandardOutputIs", with(kCard3s, {"--record={dir}/same.qvx"}),
               Through::StdoutIntoAFile, 0, "", {{"same.qvx", Is::Recording, 48}}, "same.qvx"},
        RunRow{"VideoToDashThroughAPipe", with(kBall2s, {"--video=-"}), Through::StdoutThroughAPipe, 0, "Ok, Device found.",
               {{"out.y4m", Is::Yuv4Mpeg}}, "out.y4m"},
        // A headless run whose only output goes away ends, with its snapshot.
        RunRow{"HeadlessRunWhoseVideoReaderLeaves", with(kBallLive, {"--video=-", "--snapshot={dir}/new.png"}),
               Through::StdoutIntoAShortReader, 0, "quorvix: nothing is left to write to; the run ends",
               {{"new.png", Is::Picture, 0, 472, 573}}},
        // ... but not while it still records.
        RunRow{"HeadlessRunWhoseVideoReaderLeavesWhileItRecords", with(kBall2s, {"--video=-", "--record={dir}/new.qvx"}),
               Through::StdoutIntoAShortReader, 0, "", {{"new.qvx", Is::Recording, 32}}},
        // The console piped into a reader that goes away: the run goes on to its end (3 s, 48 buffers).
        RunRow{"ConsolePipedIntoHead", with(kCard3s, {"--record={dir}/new.qvx", "--snapshot={dir}/new.png"}),
               Through::PipeIntoHead, 0, "", {{"new.qvx", Is::Recording, 48}, {"new.png", Is::Picture, 0, 1888, 576}}},
        // Replays refused with one sentence, a named pipe before it is opened.
        RunRow{"ReplayOfANamedPipe", {"0", "--replay={dir}/pipe.qvx", "--headless", "--record={dir}/new.qvx"},
               Through::Plain, 2, "quorvix: cannot read {dir}/pipe.qvx: not a regular file", {{"new.qvx", Is::Absent}}},
        RunRow{"ReplayOfAForeignHeaderSize", {"0", "--replay={dir}/header128.qvx", "--headless"}, Through::Plain, 2,
               "quorvix: {dir}/header128.qvx has a header size of 128, not 64", {}}),
    [](const testing::TestParamInfo<RunRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix::test
