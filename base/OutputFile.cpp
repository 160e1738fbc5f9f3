/*
 * Turns a path into something bytes can be written to, and tells a finished write from a reader
 * that left, a reader that stalled and a system error. open() picks the descriptor by what the
 * path names, and write() then loops until the whole span is out, going through
 * waitUntilWritable() when a non-blocking stream is full. A write or wait that goes wrong ends in
 * fail(), whose record stays, so later writes are refused at once. For a regular file fd_ is
 * borrowed from file_, which also does the placing and closing. Only the two stall times are
 * atomic; the other state belongs to the writing thread.
 */
#include "base/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace quorvix {

namespace {

constexpr int kPollMilliseconds = 50;  // how often a waiting stream write looks at the time
constexpr auto kReaderLookEvery = std::chrono::milliseconds(20);

// Standard output for the data: a pipe there opened anew without blocking (a description of
// our own, so the flag touches no other process that shares the pipe), anything else as it is.
int openStandardOutput(bool& nonBlocking) {
    struct stat facts {};
    if (::fstat(STDOUT_FILENO, &facts) == 0 && S_ISFIFO(facts.st_mode)) {
        // Opening through /proc makes a new file description, whereas a duplicate would share its
        // flags with descriptor 1.
        const int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        nonBlocking = fd >= 0;
        if (fd >= 0) return fd;
    }
    // A duplicate, so that close() later leaves descriptor 1 itself open. It blocks as standard
    // output does, since nonBlocking stays false here.
    return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, OutputRules rules, std::string& reason) {
    const OutputPath where = inspectOutputPath(path);
    std::unique_ptr<OutputFile> output;
    switch (where.kind) {
    case OutputKind::Unreachable:
        reason = std::strerror(where.error);
        return nullptr;
    case OutputKind::Folder:
        reason = std::strerror(EISDIR);
        return nullptr;
    case OutputKind::NewFile:
    case OutputKind::RegularFile: {
        // Runs before rules is moved into the object below, because it still needs
        // rules.replacement.
        std::optional<FileReplacement> file = FileReplacement::create(where.target, rules.replacement, reason);
        if (!file) return nullptr;
        output.reset(new OutputFile(Kind::File, path, std::move(rules)));
        output->fd_ = file->fd();
        output->file_.emplace(std::move(*file));
        return output;
    }
    case OutputKind::Pipe:
        output.reset(new OutputFile(Kind::Pipe, where.target, std::move(rules)));
        output->nonBlocking_ = true;
        // Tried now, so that a pipe the user may not write is refused at once; no reader yet
        // (ENXIO) leaves it to readerOpened().
        if (!output->readerOpened() && output->failure_ != OutputFailure::None) {
            reason = output->failureText_;
            return nullptr;
        }
        return output;
    case OutputKind::StandardOutput:
        if (::isatty(STDOUT_FILENO)) {
            reason = "standard output is a terminal";
            return nullptr;
        }
        output.reset(new OutputFile(Kind::StandardOutput, path, std::move(rules)));
        output->fd_ = openStandardOutput(output->nonBlocking_);
        break;
    case OutputKind::Device:
        output.reset(new OutputFile(Kind::Device, path, std::move(rules)));
        output->fd_ = ::open(where.target.c_str(), O_WRONLY | O_CLOEXEC);
        break;
    }
    // errno still comes from the open or duplicate above, so no other call may slip in between.
    if (output->fd_ < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    return output;
}

OutputFile::~OutputFile() {
    std::string ignored;
    close(ignored);
}

void OutputFile::blockBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool OutputFile::readerOpened() {
    // A recorded failure is final: the pipe is not tried again.
    if (fd_ >= 0 || failure_ != OutputFailure::None) return fd_ >= 0;
    // Without O_NONBLOCK this open would wait for a reader; with it, no reader is ENXIO.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 && errno != ENXIO) fail(OutputFailure::WriteError, std::strerror(errno));
    return fd_ >= 0;
}

bool OutputFile::waitForReader(const std::function<bool()>& stop) {
    while (!readerOpened()) {
        if (failure_ != OutputFailure::None || stop()) return false;
        std::this_thread::sleep_for(kReaderLookEvery);
    }
    return true;
}

// Returns false so that callers can fail and return in one statement. The text is built before the
// cut, whose own calls may change errno.
bool OutputFile::fail(OutputFailure failure, std::string text) {
    failure_ = failure;
    failureText_ = std::move(text);
    if (file_) cutBackToWhole();
    return false;
}

void OutputFile::cutBackToWhole() {
    // Truncating does not move the file position. With 4096 whole bytes and a write that broke off
    // at 5000, the position would stay at 5000, beyond the new end.
    if (::ftruncate(fd_, static_cast<off_t>(wholeBytes_)) == 0) ::lseek(fd_, static_cast<off_t>(wholeBytes_), SEEK_SET);
}

// Takes the current position, not the file's size, as the end. After seeking back to rewrite
// earlier bytes, return to the end before calling this, or a later failure cuts off good data.
void OutputFile::markWhole() {
    if (!file_) return;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at >= 0) wholeBytes_ = static_cast<std::int64_t>(at);
}

void OutputFile::limitStall() {
    stallsFrom_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void OutputFile::progressed() {
    lastProgress_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    if (rules_.progress) rules_.progress();
}

bool OutputFile::waitUntilWritable() {
    for (;;) {
        // Stuck: nothing taken for the stall time, counted from when stalls began to count.
        const Clock::rep since = std::max(lastProgress_.load(std::memory_order_relaxed),
                                          stallsFrom_.load(std::memory_order_relaxed));
        if (since != Clock::time_point::max().time_since_epoch().count() &&
            Clock::now() - Clock::time_point(Clock::duration(since)) >= kReaderStallTime) {
            return fail(OutputFailure::ReaderStuck, "the reader did not take the rest within 2 s");
        }
        pollfd pending{fd_, POLLOUT, 0};
        // The short timeout lets a limitStall() from another thread be noticed during a wait. A
        // timeout or EINTR just goes round again.
        const int ready = ::poll(&pending, 1, kPollMilliseconds);
        if (ready > 0) return true;  // writable, or an error the next write reports
        if (ready < 0 && errno != EINTR) return fail(OutputFailure::WriteError, std::strerror(errno));
    }
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0 || failure_ != OutputFailure::None) return false;
    while (!bytes.empty()) {
        // May take only part: if 65536 of 100000 bytes go out, the loop continues with the
        // remaining 34464.
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            progressed();
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN && nonBlocking_) {
            if (!waitUntilWritable()) return false;
            continue;
        }
        if (written < 0 && errno == EPIPE) {
            // Take the SIGPIPE this write raised off the thread, where it may be blocked.
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPIPE);
            const timespec now{0, 0};
            // The zero timeout makes this a check, not a wait; it ends once no SIGPIPE is pending.
            while (sigtimedwait(&set, nullptr, &now) == SIGPIPE) {
            }
            return fail(OutputFailure::ReaderGone, "the reader closed the pipe");
        }
        // A write that returns 0 sets no errno, hence the fixed text.
        return fail(OutputFailure::WriteError, written < 0 ? std::strerror(errno) : "nothing was written");
    }
    return true;
}

std::int64_t OutputFile::seek(std::int64_t offset, int whence) {
    return fd_ < 0 ? -1 : static_cast<std::int64_t>(::lseek(fd_, static_cast<off_t>(offset), whence));
}

std::int64_t OutputFile::size() const {
    struct stat status {};
    return fd_ >= 0 && ::fstat(fd_, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

bool OutputFile::place(std::string& reason) { return !file_ || file_->commit(reason); }

bool OutputFile::placed() const { return !file_ || file_->committed(); }

void OutputFile::keep() {
    if (file_) file_->keep();
}

std::string OutputFile::temporaryPath() const { return file_ ? file_->temporaryPath() : std::string(); }

bool OutputFile::close(std::string& reason) {
    if (file_) {
        // file_ owns the descriptor and closes it; forgetting it here keeps it from being used or
        // closed again.
        fd_ = -1;
        return file_->close(reason);
    }
    if (fd_ < 0) return true;
    // fd_ is cleared before the result is known, so a failed close is never repeated on a number
    // that may by then belong to another file.
    if (::close(std::exchange(fd_, -1)) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

}  // namespace quorvix
