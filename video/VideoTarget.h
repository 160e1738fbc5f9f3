#pragma once
// Where the encoded bytes go. A regular file is written under a temporary name beside it and
// renamed at the end, so a run that cannot start, or dies, never leaves a half-written file
// under the name asked for. A named pipe is opened without waiting, once a reader is there,
// and its writes wait for the reader only up to a deadline.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <string>

#include "base/FileReplacement.h"
#include "video/VideoContainer.h"

namespace quorvix {

// Why the bytes stopped going out.
enum class TargetFailure { None, ReaderGone, ReaderStuck, WriteError };

class VideoTarget {
public:
    using Clock = std::chrono::steady_clock;

    // A file: its temporary file is created now. A pipe: nothing is opened yet. `progress` is
    // called whenever bytes went out. Nothing, with `error` set to the whole message, when
    // the temporary file cannot be created.
    static std::unique_ptr<VideoTarget> create(const std::string& path, VideoPathKind kind,
                                               std::function<void()> progress, std::string& error);
    ~VideoTarget();  // closes; a temporary file that was not committed is removed
    VideoTarget(const VideoTarget&) = delete;
    VideoTarget& operator=(const VideoTarget&) = delete;

    // A thread that writes to pipes calls this first: a reader going away then shows as
    // EPIPE from write, never as a signal that ends the process.
    static void blockBrokenPipeSignal();

    bool isPipe() const { return kind_ == VideoPathKind::Pipe; }
    bool isOpen() const { return fd_ >= 0; }
    // Pipe: opens it if a reader has it open now; true once open. A file is open from the start.
    bool openIfReader();

    // All of `bytes`, or false with failure() and failureText() set. A pipe write waits for
    // its reader, up to the deadline.
    bool write(std::span<const std::uint8_t> bytes);
    // lseek for a file; -1 with errno set when it fails.
    std::int64_t seek(std::int64_t offset, int whence);
    std::int64_t size() const;
    // From now on a pipe write that is not done by `deadline` fails (ReaderStuck).
    void setDeadline(Clock::time_point deadline) {
        deadline_.store(deadline.time_since_epoch().count(), std::memory_order_relaxed);
    }

    // Closes; a file gets its name. False, with `error` set to the whole message, when that failed.
    bool commit(std::string& error);

    TargetFailure failure() const { return failure_; }
    const std::string& failureText() const { return failureText_; }

private:
    VideoTarget(std::string path, VideoPathKind kind, std::function<void()> progress)
        : path_(std::move(path)), kind_(kind), progress_(std::move(progress)) {}
    bool fail(TargetFailure failure, std::string text);
    bool waitUntilWritable();

    std::string path_;                    // the name asked for
    std::optional<FileReplacement> file_;  // a file: written beside its name, renamed in at the commit
    VideoPathKind kind_;
    std::function<void()> progress_;
    int fd_ = -1;  // a file's (owned by file_) or the pipe's
    std::atomic<Clock::rep> deadline_{Clock::time_point::max().time_since_epoch().count()};
    TargetFailure failure_ = TargetFailure::None;
    std::string failureText_;
};

}  // namespace quorvix
