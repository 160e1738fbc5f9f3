/*
 * Moves bytes to a regular file or a named pipe through one descriptor and remembers the first
 * failure, after which write() refuses everything. A file is open from create() on, while a pipe
 * needs openIfReader() to be tried until a reader is there. The pipe is non-blocking, so a full
 * one sends write() into waitUntilWritable(), which polls against a deadline that another thread
 * may set meanwhile. commit() gives up the descriptor and comes last.
 */
#include "video/VideoTarget.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quorvix {

namespace {

constexpr int kPollMilliseconds = 50;  // how often a waiting pipe write looks at its deadline

}  // namespace

std::unique_ptr<VideoTarget> VideoTarget::create(const std::string& path, VideoPathKind kind,
                                                 std::function<void()> progress, std::string& error) {
    std::unique_ptr<VideoTarget> target(new VideoTarget(path, kind, std::move(progress)));
    if (kind == VideoPathKind::Pipe) return target;

    std::string reason;
    std::optional<FileReplacement> file = FileReplacement::create(path, reason);
    if (!file) {
        error = "quorvix: cannot write video " + path + ": " + reason;
        return nullptr;
    }
    target->file_.emplace(std::move(*file));
    // Borrowed: file_ stays the owner, which is why the destructor closes fd_ only for a pipe.
    target->fd_ = target->file_->fd();
    return target;
}

VideoTarget::~VideoTarget() {
    if (isPipe() && fd_ >= 0) ::close(fd_);
}

void VideoTarget::blockBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// False without a recorded failure means that no reader is there yet and the call can be repeated.
// Any other error is kept, and later calls return at once.
bool VideoTarget::openIfReader() {
    if (fd_ >= 0 || failure_ != TargetFailure::None) return fd_ >= 0;
    // Without O_NONBLOCK this open would wait for a reader; with it, no reader is ENXIO.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 && errno != ENXIO) fail(TargetFailure::WriteError, std::string("cannot open it: ") + std::strerror(errno));
    return fd_ >= 0;
}

bool VideoTarget::fail(TargetFailure failure, std::string text) {
    failure_ = failure;
    failureText_ = std::move(text);
    return false;
}

bool VideoTarget::waitUntilWritable() {
    for (;;) {
        // Read again on each turn, because the deadline may be set while this wait is already
        // running. Until then it is the clock's maximum and the wait has no practical end. Each
        // poll lasts at most about 50 ms, so a new deadline is noticed soon.
        const Clock::time_point deadline{Clock::duration(deadline_.load(std::memory_order_relaxed))};
        if (Clock::now() >= deadline) return fail(TargetFailure::ReaderStuck, "the reader did not take the rest within 2 s");
        pollfd pending{fd_, POLLOUT, 0};
        const int ready = ::poll(&pending, 1, kPollMilliseconds);
        if (ready > 0) return true;  // writable, or an error the next write reports
        if (ready < 0 && errno != EINTR) return fail(TargetFailure::WriteError, std::strerror(errno));
    }
}

bool VideoTarget::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0 || failure_ != TargetFailure::None) return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written > 0) {
            // A write may take only a part: if 4096 of 65536 bytes went out, the next turn offers
            // the other 61440. Each part reports progress, so a slow reader is not taken for a
            // stuck one.
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            progress_();
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN && isPipe()) {
            if (!waitUntilWritable()) return false;
            continue;
        }
        if (written < 0 && errno == EPIPE) {
            // Take the SIGPIPE this write raised off the thread, where it is blocked.
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPIPE);
            const timespec now{0, 0};
            // The zero timeout only looks, so the loop ends when no SIGPIPE is pending instead of
            // sleeping.
            while (sigtimedwait(&set, nullptr, &now) == SIGPIPE) {
            }
            return fail(TargetFailure::ReaderGone, "the reader closed the pipe");
        }
        return fail(TargetFailure::WriteError, written < 0 ? std::strerror(errno) : "nothing was written");
    }
    return true;
}

std::int64_t VideoTarget::seek(std::int64_t offset, int whence) {
    return fd_ < 0 ? -1 : static_cast<std::int64_t>(::lseek(fd_, static_cast<off_t>(offset), whence));
}

std::int64_t VideoTarget::size() const {
    struct stat status {};
    return fd_ >= 0 && ::fstat(fd_, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

bool VideoTarget::commit(std::string& error) {
    // With fd_ cleared first, the destructor cannot close the pipe's descriptor a second time, and
    // a later write() is refused.
    const int fd = std::exchange(fd_, -1);
    if (isPipe()) {
        if (fd >= 0) ::close(fd);
        return true;
    }
    std::string reason;
    if (!file_->commit(reason)) {
        error = "quorvix: video kept as " + file_->temporaryPath() + ": cannot rename it " + path_ + ": " + reason;
        // An uncommitted temporary file would otherwise be removed, although the message has just
        // named it as the place of the video.
        file_->keep();
        file_->close(reason);
        return false;
    }
    if (!file_->close(reason)) {
        error = "quorvix: cannot write video " + path_ + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace quorvix
