#include "video/VideoTarget.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace quorvix {

namespace {

constexpr int kPollMilliseconds = 50;  // how often a waiting pipe write looks at its deadline

// A fresh name beside `path`: .NAME.XXXXXX.part, created exclusively with the file mode the
// umask gives, so nothing already there is touched.
int createTemporary(const std::filesystem::path& path, std::string& temporaryPath) {
    std::random_device random;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%06x.part", random() & 0xFFFFFFu);
        temporaryPath = (folder / ("." + path.filename().string() + suffix)).string();
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::unique_ptr<VideoTarget> VideoTarget::create(const std::string& path, VideoPathKind kind,
                                                 std::function<void()> progress, std::string& error) {
    std::unique_ptr<VideoTarget> target(new VideoTarget(path, kind, std::move(progress)));
    if (kind == VideoPathKind::Pipe) return target;

    // Through a symbolic link the rename replaces the file it names, not the link.
    std::error_code ignored;
    std::filesystem::path real = path;
    if (std::filesystem::is_symlink(real, ignored)) real = std::filesystem::canonical(real, ignored);
    if (real.empty()) real = path;
    target->path_ = real.string();
    target->fd_ = createTemporary(real, target->temporaryPath_);
    if (target->fd_ < 0) {
        error = "quorvix: cannot write video " + path + ": " + std::strerror(errno);
        target->temporaryPath_.clear();
        return nullptr;
    }
    return target;
}

VideoTarget::~VideoTarget() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

void VideoTarget::blockBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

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
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && !isPipe()) {
        error = "quorvix: cannot write video " + path_ + ": " + std::strerror(errno);
        return false;
    }
    if (isPipe()) return true;
    if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        error = "quorvix: video kept as " + temporaryPath_ + ": cannot rename it " + path_ + ": " + std::strerror(errno);
        temporaryPath_.clear();  // kept: it holds the video
        return false;
    }
    temporaryPath_.clear();
    return true;
}

}  // namespace quorvix
