#pragma once
// A file that takes the place of its target only once it holds something worth keeping: it is
// written as a new file beside the target (in the same folder, so that the rename stays on
// one file system) and renamed into place by commit(). Until then the target, if there is
// one, is left as it was; a replacement never committed is removed. A target that exists and
// is not a regular file (a device such as /dev/null, a pipe) is written directly: renaming
// over it would replace the node itself.
#include <optional>
#include <span>
#include <string>

namespace quorvix {

class FileReplacement {
public:
    // The new file, or nothing with the system's reason in `reason`.
    static std::optional<FileReplacement> create(const std::string& target, std::string& reason);
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    ~FileReplacement();  // closes; removes the new file unless it was committed

    int fd() const { return fd_; }
    // Writes all of `bytes` (a write a signal cuts short goes on with the rest); false with
    // errno set when the system refused part of it.
    bool writeAll(std::span<const unsigned char> bytes);
    // Renames the new file onto the target; false with the reason. Written directly: nothing to do.
    bool commit(std::string& reason);
    // After a failed commit: the new file stays under its own name (temporaryPath()), as it
    // holds what the target was to hold.
    void keep() { committed_ = true; }
    const std::string& temporaryPath() const { return temporary_; }
    // Closes the file (a committed one stays, an uncommitted one is removed); false with the
    // reason when closing failed.
    bool close(std::string& reason);

private:
    FileReplacement(int fd, std::string target, std::string temporary)
        : fd_(fd), target_(std::move(target)), temporary_(std::move(temporary)) {}

    int fd_ = -1;
    std::string target_;
    std::string temporary_;  // empty: the target is written directly
    bool committed_ = false;
};

}  // namespace quorvix
