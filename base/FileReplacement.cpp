/*
 * Writes a file under a temporary name and renames it onto its target on commit. create() picks
 * one of two routes: a new file beside the target, or the target itself when that exists and is
 * neither a regular file nor a folder. The direct route starts out committed with no temporary
 * name, so commit() and close() need no separate case for it. The descriptor stays open across
 * commit() until close() or the destructor.
 */
#include "base/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace quorvix {

namespace {

// The file a target names: through a symbolic link to the file it points at, so that the
// rename replaces that file and keeps the link.
std::filesystem::path realTarget(const std::string& target) {
    // The error code overloads do not throw on file system errors; a link that cannot be resolved
    // leaves the target as given.
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error)) return target;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    return error ? std::filesystem::path(target) : resolved;
}

}  // namespace

std::optional<FileReplacement> FileReplacement::create(const std::string& target, std::string& reason) {
    const std::filesystem::path real = realTarget(target);
    struct stat facts {};
    if (::stat(real.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode)) {
        if (S_ISDIR(facts.st_mode)) {
            reason = std::strerror(EISDIR);
            return std::nullopt;
        }
        // Without O_CREAT: the node exists already. Opening a named pipe waits here until a reader
        // opens it.
        const int fd = ::open(real.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
        FileReplacement direct(fd, real.string(), {});
        direct.committed_ = true;
        return direct;
    }
    // A hidden name of our own beside the target: the target's name, the process and a count.
    const std::filesystem::path folder = real.has_parent_path() ? real.parent_path() : ".";
    // For out.png in process 4711 the first name tried is .out.png.4711-0.part, then 4711-1 and so
    // on up to 99.
    for (int count = 0; count < 100; ++count) {
        const std::filesystem::path temporary =
            folder / ("." + real.filename().string() + "." + std::to_string(::getpid()) + "-" +
                      std::to_string(count) + ".part");
        // O_EXCL makes an existing file an error instead of opening it, so only EEXIST moves on to
        // the next count.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return FileReplacement(fd, real.string(), temporary.string());
        if (errno != EEXIST) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
    }
    reason = std::strerror(EEXIST);
    return std::nullopt;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      committed_(other.committed_) {
    // The moved-from object has descriptor -1 and no name, so its destructor neither closes nor
    // removes anything.
    other.temporary_.clear();
}

FileReplacement::~FileReplacement() {
    std::string ignored;
    close(ignored);
}

bool FileReplacement::writeAll(std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, yet callers read it after a failure.
            if (written == 0) errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool FileReplacement::commit(std::string& reason) {
    if (committed_) return true;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    committed_ = true;
    temporary_.clear();
    return true;
}

bool FileReplacement::close(std::string& reason) {
    if (fd_ < 0) return true;
    // The descriptor is given up before the call's result is known, so a second close() does
    // nothing and returns true.
    const bool closed = ::close(std::exchange(fd_, -1)) == 0;
    if (!closed) reason = std::strerror(errno);
    // The reason is taken above, before unlink can change errno.
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    return closed;
}

}  // namespace quorvix
