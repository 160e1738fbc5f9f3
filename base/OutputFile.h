#pragma once
// Where one output's bytes go, whatever its path names (base/OutputPath): a regular file is
// written beside its name and put in place by place() (base/FileReplacement); a named pipe is
// opened without waiting, once a reader has it open, and written without blocking, so that a
// reader that takes nothing can be told from a slow one; standard output is written where it
// points (a pipe there, too, without blocking); a device (/dev/null, a terminal) directly. A
// write that fails part-way into a regular file cuts it back to the end of its last whole unit
// (a buffer, a frame), so that the file never ends inside one.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/FileReplacement.h"
#include "base/OutputPath.h"

namespace quorvix {

// Once stalls count (limitStall()), a reader that takes nothing for this long is stuck. A slow
// one is not: every byte it takes starts the time again.
inline constexpr std::chrono::seconds kReaderStallTime{2};

// Why the bytes stopped going out.
enum class OutputFailure { None, ReaderGone, ReaderStuck, WriteError };

struct OutputRules {
    ReplacementRules replacement;    // for a regular file
    std::function<void()> progress;  // called whenever bytes went out
};

class OutputFile {
public:
    using Clock = std::chrono::steady_clock;
    enum class Kind { File, Pipe, StandardOutput, Device };

    // Nothing, with the system's reason (or why not) in `reason`, when `path` cannot be written.
    // A named pipe that no reader has open is not open yet (readerOpened()).
    static std::unique_ptr<OutputFile> open(const std::string& path, OutputRules rules, std::string& reason);
    ~OutputFile();  // closes; a file never put in place (nor kept) is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Kind kind() const { return kind_; }
    // Written in order only: a pipe, or standard output whatever it is.
    bool isStream() const { return kind_ == Kind::Pipe || kind_ == Kind::StandardOutput; }
    // A named pipe: opens it if a reader has it open now. True once open (anything else is open
    // from the start).
    bool readerOpened();
    // Looks for a reader every 20 ms until one has the pipe open (true) or `stop` says to stop.
    bool waitForReader(const std::function<bool()>& stop);

    // All of `bytes`, or false with failure() set (a regular file is then cut back to its last
    // whole unit). A write to a stream waits while its reader is there and, once stalls count,
    // takes something at least every kReaderStallTime.
    bool write(std::span<const std::uint8_t> bytes);
    // What was written so far ends a whole unit.
    void markWhole();
    // lseek and the size of a regular file; -1 with errno set when that fails.
    std::int64_t seek(std::int64_t offset, int whence);
    std::int64_t size() const;
    // From now on (called from any thread) a stream's reader that takes nothing for
    // kReaderStallTime is stuck: the write fails with ReaderStuck.
    void limitStall();

    // A regular file: renamed onto its name; the writes go on in it. False with the reason.
    // Anything else is in place from the start.
    bool place(std::string& reason);
    bool placed() const;
    // After a failed place(): the file stays under its own name (temporaryPath()) when closed.
    void keep();
    std::string temporaryPath() const;
    // False with the reason when closing failed.
    bool close(std::string& reason);

    OutputFailure failure() const { return failure_; }
    const std::string& failureText() const { return failureText_; }

    // A thread that writes to streams calls this first: a reader going away then shows as EPIPE
    // from write, never as a signal that ends the process.
    static void blockBrokenPipeSignal();

private:
    OutputFile(Kind kind, std::string path, OutputRules rules) : kind_(kind), path_(std::move(path)), rules_(std::move(rules)) {}
    bool fail(OutputFailure failure, std::string text);
    void cutBackToWhole();
    void progressed();
    // Waits until the stream takes more: false (with failure() set) when it is stuck or the
    // wait itself failed.
    bool waitUntilWritable();

    const Kind kind_;
    const std::string path_;  // a named pipe is opened by it
    OutputRules rules_;
    std::optional<FileReplacement> file_;  // Kind::File
    int fd_ = -1;                          // the file's (owned by file_) or our own
    bool nonBlocking_ = false;             // a pipe's writes do not wait in write()
    std::int64_t wholeBytes_ = 0;          // the file's length at the last whole unit
    std::atomic<Clock::rep> lastProgress_{0};
    std::atomic<Clock::rep> stallsFrom_{Clock::time_point::max().time_since_epoch().count()};
    OutputFailure failure_ = OutputFailure::None;
    std::string failureText_;
};

}  // namespace quorvix
