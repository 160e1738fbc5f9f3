// The outputs' files: what a path names (links followed, a dangling one too, standard output
// recognised by any of its names), how a regular file takes its target's place, and how a
// named pipe is opened and written: a slow reader is waited for, one that takes nothing is
// given up on; a write that fails part-way cuts a file back to its last whole unit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "base/OutputFile.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Standard output pointed at `path` while the object lives.
class StandardOutputTo {
public:
    explicit StandardOutputTo(const std::string& path) : saved_(::dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~StandardOutputTo() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

TEST(OutputPath, NamesWhatAWriteWouldFind) {
    const std::string dir = scratchDir();
    std::ofstream(dir + "/file") << "x";
    fs::create_directory(dir + "/folder");
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    fs::create_symlink("file", dir + "/to-file");
    fs::create_symlink("later", dir + "/to-later");            // dangling
    fs::create_symlink("to-later", dir + "/to-to-later");      // a chain ending nowhere
    fs::create_symlink("folder/deeper", dir + "/to-deeper");   // into another folder
    fs::create_symlink("loop", dir + "/loop");
    struct Case {
        std::string path;
        OutputKind kind;
        std::string target;  // empty: the path itself
    };
    const Case cases[] = {
        {dir + "/file", OutputKind::RegularFile, {}},
        {dir + "/to-file", OutputKind::RegularFile, dir + "/file"},
        {dir + "/new", OutputKind::NewFile, {}},
        {dir + "/to-later", OutputKind::NewFile, dir + "/later"},
        {dir + "/to-to-later", OutputKind::NewFile, dir + "/later"},
        {dir + "/to-deeper", OutputKind::NewFile, dir + "/folder/deeper"},
        {dir + "/folder", OutputKind::Folder, {}},
        {dir + "/pipe", OutputKind::Pipe, {}},
        {"/dev/null", OutputKind::Device, {}},
        {dir + "/missing/new", OutputKind::Unreachable, {}},
        {dir + "/file/new", OutputKind::Unreachable, {}},
        {dir + "/loop", OutputKind::Unreachable, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const OutputPath where = inspectOutputPath(c.path);
        EXPECT_EQ(where.kind, c.kind) << std::strerror(where.error);
        EXPECT_EQ(where.target, c.target.empty() ? c.path : c.target);
        EXPECT_EQ(where.error != 0, c.kind == OutputKind::Unreachable);
    }
    // A link to a name not made yet is the same file as that name.
    EXPECT_EQ(inspectOutputPath(dir + "/to-later").identity, inspectOutputPath(dir + "/later").identity);
    EXPECT_NE(inspectOutputPath(dir + "/to-later").identity, inspectOutputPath(dir + "/new").identity);
    EXPECT_EQ(inspectOutputPath(dir + "/to-file").identity, inspectOutputPath(dir + "/file").identity);
}

TEST(OutputPath, StandardOutputByAnyOfItsNames) {
    const std::string dir = scratchDir();
    const StandardOutputTo redirect(dir + "/out");
    for (const std::string& path : {std::string("-"), dir + "/out", std::string("/dev/stdout")}) {
        SCOPED_TRACE(path);
        const OutputPath where = inspectOutputPath(path);
        EXPECT_EQ(where.kind, OutputKind::StandardOutput);
        EXPECT_EQ(where.identity, inspectOutputPath("-").identity);
    }
}

TEST(FileReplacement, TakesThePlaceOfAFileWhoseNameIsAsLongAsTheFolderAllows) {
    const std::string dir = scratchDir();
    const std::string target = dir + "/" + std::string(255, 'n');
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    std::string reason;
    std::optional<FileReplacement> file = FileReplacement::create(target, {}, reason);
    ASSERT_TRUE(file) << reason;
    // Beside it, under a name of its own that is short; the old file is there until the commit.
    EXPECT_EQ(fs::path(file->temporaryPath()).parent_path(), fs::path(dir));
    EXPECT_LE(fs::path(file->temporaryPath()).filename().string().size(), 16u);
    ASSERT_EQ(::write(file->fd(), "new", 3), 3);
    EXPECT_EQ(readText(target), "old");
    ASSERT_TRUE(file->commit(reason)) << reason;
    ASSERT_TRUE(file->close(reason)) << reason;
    EXPECT_EQ(readText(target), "new");
    // It keeps the old one's permissions: a private file stays private.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{fs::path(target).filename().string()});
}

TEST(FileReplacement, ACommitThatMayNotReplaceOrIsRefusedLeavesTheTarget) {
    const std::string dir = scratchDir();
    const std::string target = dir + "/take.qvx";
    struct Case {
        const char* name;
        ReplacementRules rules;
        std::string reason;
    };
    const Case cases[] = {
        // Made by someone else while the take was written: not replaced without -y.
        {"NameTakenMeanwhile", {.replace = false, .check = {}}, std::strerror(EEXIST)},
        {"CheckRefuses", {.replace = true, .check = [] { return std::optional<std::string>("no"); }}, "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        std::string reason;
        std::optional<FileReplacement> file = FileReplacement::create(target, c.rules, reason);
        ASSERT_TRUE(file) << reason;
        std::ofstream(target) << "theirs";
        EXPECT_FALSE(file->commit(reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(file->committed());
        file->close(reason);
        EXPECT_EQ(readText(target), "theirs");
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"take.qvx"});
    }
}

TEST(OutputFile, AFailedWriteCutsAFileBackToItsLastWholeUnit) {
    const std::string dir = scratchDir();
    std::string reason;
    const auto file = OutputFile::open(dir + "/cut.bin", {}, reason);
    ASSERT_TRUE(file) << reason;
    const std::vector<std::uint8_t> unit(4096, 7);
    ASSERT_TRUE(file->write(unit));
    file->markWhole();
    ASSERT_TRUE(file->place(reason)) << reason;
    // A file size limit makes the next write fail part-way, as a full disk would.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 6000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = file->write(unit);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(file->failure(), OutputFailure::WriteError);
    EXPECT_EQ(file->failureText(), std::strerror(EFBIG));
    EXPECT_EQ(fs::file_size(dir + "/cut.bin"), unit.size());
}

// A named pipe and the program at its other end.
class PipeOutput : public ::testing::Test {
protected:
    void SetUp() override {
        OutputFile::blockBrokenPipeSignal();
        path_ = scratchDir() + "/feed";
        ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    }
    void TearDown() override {
        if (reader_.joinable()) reader_.join();
    }
    // Opens the pipe for reading and takes `chunk` bytes every `pause` until the writer, once
    // it came, goes (or 10 s pass); after `stopAfter` bytes it takes nothing for `stopFor`, once.
    void startReader(std::size_t chunk, std::chrono::milliseconds pause, std::size_t stopAfter = SIZE_MAX,
                     std::chrono::milliseconds stopFor = 0ms) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        reader_ = std::thread([=, this] {
            std::vector<char> buffer(chunk);
            bool stopped = false;
            bool writerCame = false;
            for (const auto deadline = std::chrono::steady_clock::now() + 10s;
                 std::chrono::steady_clock::now() < deadline;) {
                if (!stopped && read_ >= stopAfter) {
                    std::this_thread::sleep_for(stopFor);
                    stopped = true;
                }
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                if (n == 0 && writerCame) break;  // no writer before it came is no end
                if (n > 0) {
                    writerCame = true;
                    read_ += static_cast<std::size_t>(n);
                }
                std::this_thread::sleep_for(n > 0 ? pause : 5ms);
            }
            ::close(fd);
        });
    }

    std::string path_;
    std::thread reader_;
    std::atomic<std::size_t> read_{0};
};

TEST_F(PipeOutput, IsOpenedOnlyOnceAReaderHasItAndAWaitEndsWhenAsked) {
    std::string reason;
    const auto file = OutputFile::open(path_, {}, reason);
    ASSERT_TRUE(file) << reason;
    EXPECT_TRUE(file->isStream());
    EXPECT_FALSE(file->readerOpened());
    int asked = 0;
    EXPECT_FALSE(file->waitForReader([&asked] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    startReader(1 << 16, 0ms);
    EXPECT_TRUE(file->waitForReader([] { return false; }));
    ASSERT_TRUE(file->write(std::vector<std::uint8_t>(1000, 1)));
    ASSERT_TRUE(file->close(reason));
}

// 600 KB to a reader of 64 KB every 0.3 s: some 2.8 s, longer than the stall time, and never
// stuck.
TEST_F(PipeOutput, ASlowReaderIsWaitedForAsLongAsItTakesSomething) {
    std::string reason;
    const auto file = OutputFile::open(path_, {}, reason);
    ASSERT_TRUE(file) << reason;
    startReader(64 << 10, 300ms);
    ASSERT_TRUE(file->waitForReader([] { return false; }));
    file->limitStall();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::uint8_t> bytes(600000, 2);
    EXPECT_TRUE(file->write(bytes)) << file->failureText();
    EXPECT_GT(std::chrono::steady_clock::now() - start, kReaderStallTime);
    ASSERT_TRUE(file->close(reason));
    reader_.join();
    EXPECT_EQ(read_.load(), bytes.size());
}

TEST_F(PipeOutput, AReaderThatTakesNothingForTheStallTimeIsStuck) {
    std::string reason;
    const auto file = OutputFile::open(path_, {}, reason);
    ASSERT_TRUE(file) << reason;
    startReader(64 << 10, 0ms, 64 << 10, 2500ms);
    ASSERT_TRUE(file->waitForReader([] { return false; }));
    file->limitStall();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file->write(std::vector<std::uint8_t>(1 << 20, 3)));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(file->failure(), OutputFailure::ReaderStuck);
    EXPECT_GE(waited, kReaderStallTime);
    EXPECT_LT(waited, kReaderStallTime + 1s);
    file->close(reason);
}

}  // namespace
}  // namespace quorvix::test
