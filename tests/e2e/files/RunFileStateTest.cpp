// Runs of the whole program against the files the user keeps: each row is a run and the state
// it must leave every file of its folder in. The folder starts with an old recording, an old
// snapshot, links to the recording, a named pipe and streams with a foreign header or only
// idle packets; afterwards it holds exactly the files the row names, no temporary ones.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kHeader = 64;
constexpr std::uint64_t kBuffer = 65536;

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
    FileSizeLimit,  // files can grow to 2 MiB only, as on a full 2 MiB disk
    SmallFileLimit,  // files can grow to 4 KiB only: no picture fits
    PipeIntoHead,   // standard output piped into `head -3`, which soon closes it
};

struct FileState {
    enum class Is {
        Unchanged,     // the bytes it had before the run
        Absent,        // never made
        Recording,     // a stream file of whole buffers (`buffers` of them, at least one if 0)
        Picture,       // an image of width x height
        EmptyPicture,  // an image of width x height, all black
        Pipe,          // still the named pipe
    };
    std::string name;
    Is is;
    std::uint64_t buffers = 0;
    int width = 0;
    int height = 0;
};
using Is = FileState::Is;

struct RunRow {
    const char* name;
    std::vector<std::string> args;  // "{dir}" is the row's folder, "{vectors}" the vectors'
    Through through;
    int exitStatus;
    std::string errLine;  // a whole line standard error must hold; empty: say nothing of it
    std::vector<FileState> after;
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

// The folder every row starts from.
const std::vector<std::string> kMadeFiles = {"old.qvx", "old.png", "linked.png", "linked.mkv", "alias.png",
                                             "pipe.qvx", "header128.qvx", "idle6.qvx"};

void makeFolder(const std::string& dir) {
    const std::vector<char> recording = readBytes(vectorsDir() + "/v-mode0.qvx");
    ASSERT_GT(recording.size(), kHeader + kBuffer);
    writeBytes(dir + "/old.qvx", recording);
    fs::copy_file(vectorsDir() + "/v-mode0.png", dir + "/old.png");
    fs::create_hard_link(dir + "/old.qvx", dir + "/linked.png");
    fs::create_hard_link(dir + "/old.qvx", dir + "/linked.mkv");
    fs::create_symlink("old.qvx", dir + "/alias.png");
    ASSERT_EQ(::mkfifo((dir + "/pipe.qvx").c_str(), 0600), 0);
    std::vector<char> foreign = recording;
    foreign[8] = static_cast<char>(128);  // the header size field, little-endian
    writeBytes(dir + "/header128.qvx", foreign);
    // A mode 6 header and two buffers of packets none of which is valid.
    std::vector<char> idle = readBytes(vectorsDir() + "/v-mode6.qvx");
    idle.resize(kHeader);
    idle.resize(kHeader + 2 * kBuffer, 0);
    writeBytes(dir + "/idle6.qvx", idle);
}

ProgramResult runRow(const RunRow& row, const std::string& dir) {
    std::vector<std::string> args;
    for (const std::string& arg : row.args) args.push_back(expand(arg, dir));
    std::vector<std::string> wrapped;
    switch (row.through) {
    case Through::Plain:
        // A named pipe without a writer: a replay that opens it would wait for ever.
        return runQuorvix(args, 30.0);
    case Through::FileSizeLimit:
    case Through::SmallFileLimit:
        // Past the limit a write fails with EFBIG, as one fails with ENOSPC on a full disk (the
        // signal the limit also sends is ignored, as it would be on a full disk).
        wrapped = {row.through == Through::FileSizeLimit ? "--fsize=2097152" : "--fsize=4096", "env",
                   "--ignore-signal=XFSZ", quorvixExe()};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return runProgram("/usr/bin/prlimit", wrapped, 60.0);
    case Through::PipeIntoHead:
        // With SIGPIPE as the terminal gives it; the program's own status, not head's.
        wrapped = {"-c", "env --default-signal=PIPE \"$0\" \"$@\" | head -3 >/dev/null; exit ${PIPESTATUS[0]}",
                   quorvixExe()};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return runProgram("/bin/bash", wrapped, 60.0);
    }
    return {};
}

class RunLeavesItsFiles : public testing::TestWithParam<RunRow> {};

TEST_P(RunLeavesItsFiles, AsTheRowSays) {
    const RunRow& row = GetParam();
    const std::string dir = scratchDir();
    makeFolder(dir);
    std::map<std::string, std::vector<char>> before;
    // The pipe is not read, and the symbolic link reads as the file it points at.
    const std::set<std::string> notCompared = {"pipe.qvx", "alias.png"};
    for (const std::string& name : kMadeFiles) {
        if (!notCompared.contains(name)) before[name] = readBytes(dir + "/" + name);
    }

    const ProgramResult run = runRow(row, dir);
    EXPECT_EQ(run.exitStatus, row.exitStatus) << run.out << run.err;
    if (!row.errLine.empty()) {
        EXPECT_NE(("\n" + run.err).find("\n" + expand(row.errLine, dir) + "\n"), std::string::npos) << run.err;
    }

    // The folder: every file made before the run is unchanged unless the row says otherwise,
    // and nothing else is there but what the row names.
    std::set<std::string> expected(kMadeFiles.begin(), kMadeFiles.end());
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
        if (!notCompared.contains(name)) unchanged.insert(name);
    }
    for (const FileState& state : row.after) {
        SCOPED_TRACE(state.name);
        unchanged.erase(state.name);
        const std::string path = dir + "/" + state.name;
        switch (state.is) {
        case Is::Unchanged:
            EXPECT_TRUE(readBytes(path) == before[state.name]) << "changed";
            break;
        case Is::Absent:
            EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
            break;
        case Is::Recording: {
            const std::vector<char> bytes = readBytes(path);
            ASSERT_GE(bytes.size(), kHeader + kBuffer);
            EXPECT_EQ(std::string(bytes.data(), 8), "QVXSTRM1");
            EXPECT_EQ((bytes.size() - kHeader) % kBuffer, 0u) << bytes.size() << " bytes: a partial buffer at the end";
            if (state.buffers != 0) {
                EXPECT_EQ((bytes.size() - kHeader) / kBuffer, state.buffers);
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
        case Is::Pipe: {
            struct stat facts {};
            EXPECT_EQ(::lstat(path.c_str(), &facts), 0);
            EXPECT_TRUE(S_ISFIFO(facts.st_mode));
            break;
        }
        }
    }
    for (const std::string& name : unchanged) {
        EXPECT_TRUE(readBytes(dir + "/" + name) == before[name]) << name << " changed";
    }
}

const std::vector<std::string> kCard3s = {"0", "--sim=card", "--unpaced", "--headless", "--duration=3"};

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
        // A run that records nothing leaves the file it would have replaced.
        RunRow{"RecordingWithoutAGrabber", {"0", "--headless", "--record={dir}/old.qvx"}, Through::Plain, 1,
               "quorvix: no grabber (USB id 0815:4711) found: plug it in (--wait waits for it), or run on the virtual "
               "grabber with --sim",
               {{"old.qvx", Is::Unchanged}}},
        RunRow{"RecordingOfARefusedReplay",
               {"6", "--replay={vectors}/v-mode2.qvx", "--unpaced", "--headless", "--record={dir}/old.qvx"},
               Through::Plain, 2,
               "quorvix: {vectors}/v-mode2.qvx holds 4-bit sample pairs 16 apart, which mode 6 cannot read (it "
               "reads 4-bit sample pairs 15 apart): replay it in mode 2 or 3, or leave the mode out",
               {{"old.qvx", Is::Unchanged}}},
        // A full disk: the recording ends on its last whole buffer (31 fit in 2 MiB), and says why.
        RunRow{"RecordingOntoAFullDisk", with(kCard3s, {"--record={dir}/new.qvx"}), Through::FileSizeLimit, 2,
               "quorvix: cannot write {dir}/new.qvx: File too large", {{"new.qvx", Is::Recording, 31}}},
        // Over an old recording: renamed into place at the first whole buffer, so the hard
        // links keep the old one.
        RunRow{"RecordingOverAnOldOneOntoAFullDisk", with(kCard3s, {"--record={dir}/old.qvx"}),
               Through::FileSizeLimit, 2, "quorvix: cannot write {dir}/old.qvx: File too large",
               {{"old.qvx", Is::Recording, 31}, {"linked.png", Is::Unchanged}}},
        // A snapshot that cannot be written whole keeps the old one and says why.
        RunRow{"SnapshotOverAnOldOneOntoAFullDisk", with(kCard3s, {"--snapshot={dir}/old.png"}),
               Through::SmallFileLimit, 2, "quorvix: cannot write snapshot {dir}/old.png: File too large",
               {{"old.png", Is::Unchanged}}},
        RunRow{"SnapshotOverAnOldOne", with(kCard3s, {"--snapshot={dir}/old.png"}), Through::Plain, 0, "",
               {{"old.png", Is::Picture, 0, 1888, 576}}},
        // No video came: the mode's picture as it is, empty, and a line that says so.
        RunRow{"SnapshotWhenEveryLineIsDropped",
               {"0", "--sim=card,drop=1", "--unpaced", "--headless", "--duration=1", "--snapshot={dir}/empty.png"},
               Through::Plain, 0, "quorvix: no video arrived; the snapshot is empty",
               {{"empty.png", Is::EmptyPicture, 0, 1888, 576}}},
        RunRow{"SnapshotOfAnIdleReplay",
               {"6", "--replay={dir}/idle6.qvx", "--unpaced", "--headless", "--snapshot={dir}/empty.png"},
               Through::Plain, 0, "quorvix: no video arrived; the snapshot is empty",
               {{"empty.png", Is::EmptyPicture, 0, 472, 573}}},
        // The console piped into a reader that goes away: the run goes on to its end (3 s, 48 buffers).
        RunRow{"ConsolePipedIntoHead", with(kCard3s, {"--record={dir}/new.qvx", "--snapshot={dir}/new.png"}),
               Through::PipeIntoHead, 0, "", {{"new.qvx", Is::Recording, 48}, {"new.png", Is::Picture, 0, 1888, 576}}},
        // Replays refused with one sentence, a named pipe before it is opened.
        RunRow{"ReplayOfANamedPipe", {"0", "--replay={dir}/pipe.qvx", "--headless", "--record={dir}/new.qvx"},
               Through::Plain, 2, "quorvix: cannot read {dir}/pipe.qvx: not a regular file",
               {{"pipe.qvx", Is::Pipe}, {"new.qvx", Is::Absent}}},
        RunRow{"ReplayOfAForeignHeaderSize", {"0", "--replay={dir}/header128.qvx", "--headless"}, Through::Plain, 2,
               "quorvix: {dir}/header128.qvx has a header size of 128, not 64", {}}),
    [](const testing::TestParamInfo<RunRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix::test
