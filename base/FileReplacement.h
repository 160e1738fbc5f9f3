#pragma once
// A regular file that takes the place of its target only once it holds something worth keeping:
// it is written as a new file beside the target, in the same folder (so that the rename stays
// on one file system) under a short name of its own (so that it fits wherever the target's name
// fits), and renamed into place by commit(). Until then the target, if there is one, is left as
// it was; a replacement never committed is removed. A target the user may not write is refused,
// as the shell's > refuses it, and the new file keeps the permissions of the one it replaces.
#include <functional>
#include <optional>
#include <string>

namespace quorvix {

struct ReplacementRules {
    // False: the commit fails (File exists) when the target's name is taken by then.
    bool replace = true;
    // Asked just before the rename: why the target must not be replaced now, or nothing.
    std::function<std::optional<std::string>()> check;
};

// Whether the user may write the existing file `target` (links followed), as opening it for
// writing would decide; false with the system's reason.
bool mayReplace(const std::string& target, std::string& reason);

class FileReplacement {
public:
    // `target` with its links followed (inspectOutputPath). The new file, or nothing with the
    // system's reason in `reason`.
    static std::optional<FileReplacement> create(const std::string& target, ReplacementRules rules,
                                                 std::string& reason);
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    ~FileReplacement();  // closes; removes the new file unless it was committed or kept

    int fd() const { return fd_; }
    // Renames the new file onto the target (its descriptor stays open); false with the reason.
    bool commit(std::string& reason);
    bool committed() const { return committed_; }
    // After a failed commit: the new file stays under its own name (temporaryPath()), as it
    // holds what the target was to hold.
    void keep() { kept_ = true; }
    const std::string& temporaryPath() const { return temporary_; }
    // Closes the file (a committed or kept one stays, any other is removed); false with the
    // reason when closing failed.
    bool close(std::string& reason);

private:
    FileReplacement(int fd, std::string target, std::string temporary, ReplacementRules rules)
        : fd_(fd), target_(std::move(target)), temporary_(std::move(temporary)), rules_(std::move(rules)) {}
    bool rename(std::string& reason) const;

    int fd_ = -1;
    std::string target_;
    std::string temporary_;
    ReplacementRules rules_;
    bool committed_ = false;
    bool kept_ = false;
};

}  // namespace quorvix
