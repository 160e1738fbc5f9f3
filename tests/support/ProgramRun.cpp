/*
 * Starts a child program with its output on two pipes, gathers both while it runs and reports how
 * it ended. The constructor spawns it; waitForOutput() and finish() both pump the pipes through
 * collect() into result_, and finish() then reaps the child and sets pid_ to -1, which marks the
 * object as done. The rest builds on this to run the quorvix executable, and gives tests their
 * folders.
 */
#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace quorvix::test {

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& env) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0) return;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    for (const auto& e : env) envStrings.push_back(e);
    // Pointers are taken only once envStrings is complete: growing the vector moves the strings,
    // which would leave earlier pointers dangling. The argument list below is built in the same
    // order.
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // By convention argv[0] is the program itself.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // The read ends belong to this process alone.
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // The signals this process holds blocked or ignored (a test runner's) are not the program's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies of the write ends. Kept open here, they would hold off
    // end-of-file, and collect() would not notice that the program has closed its output.
    close(outPipe[1]);
    close(errPipe[1]);
    // pid_ and fds_ stay at -1, so finish() returns at once with status -1 and this message as the
    // error output.
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        result_.err = std::string("cannot start ") + program + ": " + std::strerror(spawned);
        return;
    }
    pid_ = pid;
    fds_[0] = outPipe[0];
    fds_[1] = errPipe[0];
}

RunningProgram::~RunningProgram() {
    // A time-out of zero has already passed, so finish() kills the program and reaps it without
    // waiting.
    if (pid_ > 0) finish(0.0);
}

// Does at most one read per pipe, so callers loop. True means only that a pipe is still open, not
// that anything arrived.
bool RunningProgram::collect(int waitMs) {
    // poll() skips negative descriptors, so a pipe already closed can keep its place in the array.
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0) return false;
    if (poll(fds, 2, waitMs) < 0) return errno == EINTR;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
        // A hang-up can come with output still unread; the pipe is therefore read until read()
        // gives nothing, and closed only then.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(n));
        } else {
            close(fds_[i]);
            fds_[i] = -1;
        }
    }
    return fds_[0] >= 0 || fds_[1] >= 0;
}

namespace {

std::chrono::steady_clock::time_point deadlineAfter(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// Zero tells the callers that time is up; less than a millisecond also counts as zero. Longer
// waits are cut to one second and made up by their loops: 2.5 s left gives 1000.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000));
}

}  // namespace

bool RunningProgram::waitForOutput(const std::string& text, double timeoutSeconds) {
    const auto deadline = deadlineAfter(timeoutSeconds);
    for (;;) {
        // The whole output is searched each time, so a text that arrives split over two reads is
        // found, as is one collected by an earlier call.
        if (result_.out.find(text) != std::string::npos || result_.err.find(text) != std::string::npos) return true;
        const int left = millisecondsLeft(deadline);
        if (left == 0 || !collect(left)) return false;
    }
}

void RunningProgram::signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
}

// Keeps reading while it waits, because a program facing a full pipe would block and not end. A
// second call returns the stored result.
ProgramResult RunningProgram::finish(double timeoutSeconds) {
    if (pid_ <= 0) return result_;
    const auto deadline = deadlineAfter(timeoutSeconds);
    bool killed = false;
    for (;;) {
        const int left = millisecondsLeft(deadline);
        if (left == 0) {
            kill(pid_, SIGKILL);
            killed = true;
            break;
        }
        if (!collect(left)) break;
    }
    for (int& fd : fds_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int status = 0;
    // Reaps the child, so that it does not stay behind as a zombie, and blocks until it has really
    // ended.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A program killed here or by any other signal has no exit code, hence -1.
    result_.exitStatus = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return result_;
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args, double timeoutSeconds,
                         const std::vector<std::string>& env) {
    return RunningProgram(program, args, env).finish(timeoutSeconds);
}

std::string quorvixExe() { return QUORVIX_EXE; }

ProgramResult runQuorvix(const std::vector<std::string>& args, double timeoutSeconds, const std::vector<std::string>& env) {
    return runProgram(QUORVIX_EXE, args, timeoutSeconds, env);
}

std::string vectorsDir() {
    const std::string dir = QUORVIX_VECTORS_DIR;
    if (!std::filesystem::is_directory(dir)) {
        // Records a failure without stopping the test; the path is still returned.
        ADD_FAILURE() << "test vectors folder missing: " << dir << " (set QUORVIX_VECTORS)";
    }
    return dir;
}

namespace {

// The folder of this test process's scratch folders, removed when the process ends (by the
// process that made it, never by a forked child): ctest runs every test in a process of its
// own, and left behind they filled the disk (a video test alone leaves some 160 MB).
class ProcessScratch {
public:
    ProcessScratch()
        : owner_(getpid()), root_(std::filesystem::temp_directory_path() / ("quorvix-test-" + std::to_string(owner_))) {}
    ~ProcessScratch() {
        if (getpid() != owner_) return;
        // Errors go into this variable because a destructor must not throw.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ProcessScratch(const ProcessScratch&) = delete;
    ProcessScratch& operator=(const ProcessScratch&) = delete;
    const std::filesystem::path& root() const { return root_; }

private:
    pid_t owner_;
    std::filesystem::path root_;
};

const std::filesystem::path& processScratchRoot() {
    // Created by the first call and destroyed at normal process exit, which is when the folders
    // go.
    static const ProcessScratch scratch;
    return scratch.root();
}

}  // namespace

// Each call empties the folder again, so a test that calls it twice loses the files of the first
// call.
std::string scratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
    // Parameterised tests have slashes in their names, as in Ways/Wait, which would otherwise make
    // nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    const auto dir = processScratchRoot() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace quorvix::test
