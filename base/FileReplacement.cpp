/*
 * Writes a file under a temporary name and moves it over its target on commit(). create() opens
 * the new file, the caller writes through fd(), and commit() renames it while it is still open.
 * close(), which the destructor also runs, then uses the committed and kept flags to decide
 * whether the temporary name is removed.
 */
#include "base/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

namespace quorvix {

namespace {

// Only a name already taken uses up a try; with 36 characters in six places there are
// 2,176,782,336 names.
constexpr int kNameTries = 100;
constexpr std::size_t kRandomCharacters = 6;

// ".qvx-" and six random letters or digits: 11 bytes, shorter than any name limit.
std::string temporaryName(std::random_device& random) {
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".qvx-";
    for (std::size_t i = 0; i < kRandomCharacters; ++i) name += kCharacters[random() % (sizeof kCharacters - 1)];
    return name;
}

}  // namespace

// A missing target counts as replaceable, since there is nothing to protect.
bool mayReplace(const std::string& target, std::string& reason) {
    // With the effective ids, as opening the file would use them.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT) return true;
    reason = std::strerror(errno);
    return false;
}

std::optional<FileReplacement> FileReplacement::create(const std::string& target, ReplacementRules rules,
                                                       std::string& reason) {
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !mayReplace(target, reason)) return std::nullopt;
    const std::filesystem::path file(target);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::random_device random;
    for (int tries = 0; tries < kNameTries; ++tries) {
        const std::string temporary = (folder / temporaryName(random)).string();
        // O_EXCL makes the open fail on a taken name, even a link, so no existing file is ever
        // written into.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
        // The permissions of the file it replaces (a private take stays private); its special
        // bits are not carried over.
        if (replacing) ::fchmod(fd, old.st_mode & 0777);
        return FileReplacement(fd, target, temporary, std::move(rules));
    }
    reason = std::strerror(EEXIST);
    return std::nullopt;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      rules_(std::move(other.rules_)),
      committed_(other.committed_),
      kept_(other.kept_) {
    // A moved-from string need not be empty. With no name and fd_ at -1, the old object's
    // destructor closes and removes nothing.
    other.temporary_.clear();
}

FileReplacement::~FileReplacement() {
    std::string ignored;
    close(ignored);
}

bool FileReplacement::rename(std::string& reason) const {
    int renamed = 0;
    if (rules_.replace) {
        renamed = ::rename(temporary_.c_str(), target_.c_str());
    } else {
        renamed = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        // A file system that cannot rename without replacing: looked at first instead.
        if (renamed != 0 && errno == EINVAL) {
            struct stat facts {};
            // lstat() does not follow links, so a dangling link also counts as a taken name.
            if (::lstat(target_.c_str(), &facts) == 0) {
                errno = EEXIST;
            } else {
                renamed = ::rename(temporary_.c_str(), target_.c_str());
            }
        }
    }
    if (renamed == 0) return true;
    reason = std::strerror(errno);
    return false;
}

// A repeated call succeeds without asking the check again. After a refusal or a failed rename the
// file is still uncommitted, so close() removes it unless keep() was called.
bool FileReplacement::commit(std::string& reason) {
    if (committed_) return true;
    if (rules_.check) {
        if (const std::optional<std::string> refusal = rules_.check()) {
            reason = *refusal;
            return false;
        }
    }
    if (!rename(reason)) return false;
    committed_ = true;
    return true;
}

bool FileReplacement::close(std::string& reason) {
    if (fd_ < 0) return true;
    // fd_ is cleared before the result is known, so a second close() does nothing and returns
    // true, even after a failure.
    const bool closed = ::close(std::exchange(fd_, -1)) == 0;
    if (!closed) reason = std::strerror(errno);
    if (!committed_ && !kept_ && !temporary_.empty()) ::unlink(temporary_.c_str());
    return closed;
}

}  // namespace quorvix
