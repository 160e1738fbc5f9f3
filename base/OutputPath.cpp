#include "base/OutputPath.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace quorvix {

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows before ELOOP

// `path` with the symbolic links of its last component followed to a name that is none. Only
// for what the kernel's own lookup cannot give: the name a link leads to when nothing is there
// yet, and the name a rename must replace.
std::string followLinks(std::string path, int& error) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0) return path;  // not a link (or not there): the lookup says what is wrong
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : (std::filesystem::path(path).parent_path() / link).string();
    }
    error = ELOOP;
    return path;
}

bool isStandardOutput(const struct stat& facts) {
    // A device (/dev/null, a terminal) takes what anything writes to it: only a file, a pipe or
    // a socket is data that a console line would spoil.
    if (!S_ISREG(facts.st_mode) && !S_ISFIFO(facts.st_mode) && !S_ISSOCK(facts.st_mode)) return false;
    struct stat out {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == facts.st_dev && out.st_ino == facts.st_ino;
}

OutputKind kindOf(const struct stat& facts) {
    if (isStandardOutput(facts)) return OutputKind::StandardOutput;
    if (S_ISREG(facts.st_mode)) return OutputKind::RegularFile;
    if (S_ISFIFO(facts.st_mode)) return OutputKind::Pipe;
    if (S_ISDIR(facts.st_mode)) return OutputKind::Folder;
    return OutputKind::Device;
}

}  // namespace

OutputPath inspectOutputPath(const std::string& path) {
    OutputPath result;
    result.target = path;
    struct stat facts {};
    if (path == kStandardOutputName) {
        if (::fstat(STDOUT_FILENO, &facts) != 0) {
            result.error = errno;
            return result;
        }
        result.kind = OutputKind::StandardOutput;
        result.identity = {facts.st_dev, facts.st_ino, {}};
        return result;
    }
    if (::stat(path.c_str(), &facts) == 0) {
        result.kind = kindOf(facts);
        result.identity = {facts.st_dev, facts.st_ino, {}};
        if (result.kind == OutputKind::RegularFile) result.target = followLinks(path, result.error);
        return result;
    }
    if (errno != ENOENT) {
        result.error = errno;
        return result;
    }
    // Nothing there, or a link to nothing: the file is made where the links lead.
    result.target = followLinks(path, result.error);
    if (result.error != 0) return result;
    const std::filesystem::path file(result.target);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    if (::stat(folder.c_str(), &facts) != 0) {
        result.error = errno;
        return result;
    }
    if (!S_ISDIR(facts.st_mode)) {
        result.error = ENOTDIR;
        return result;
    }
    result.kind = OutputKind::NewFile;
    result.identity = {facts.st_dev, facts.st_ino, file.filename().string()};
    return result;
}

}  // namespace quorvix
