#include "app/SameFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace quorvix {

namespace {

// What a path names: an existing file by its device and inode; a file still to be made by
// the device and inode of its folder and its name. Nothing for what no run destroys by
// writing it (a device such as /dev/null, a pipe) or what cannot be looked at.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // of a file still to be made
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) == 0) {
        if (!S_ISREG(facts.st_mode)) return std::nullopt;
        return Identity{facts.st_dev, facts.st_ino, {}};
    }
    if (errno != ENOENT) return std::nullopt;
    const std::filesystem::path file(path);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    if (::stat(folder.c_str(), &facts) != 0) return std::nullopt;
    return Identity{facts.st_dev, facts.st_ino, file.filename().string()};
}

struct NamedFile {
    const char* option;
    std::string path;
    Identity identity;
};

}  // namespace

std::optional<std::string> sameFileRefusal(const RunOptions& options) {
    std::vector<NamedFile> files;
    const auto add = [&files](const char* option, const std::optional<std::string>& path) {
        if (!path) return;
        if (const std::optional<Identity> identity = identityOf(*path)) files.push_back({option, *path, *identity});
    };
    add("--replay", options.replayPath);
    add("--record", options.recordPath);
    add("--snapshot", options.snapshotPath);
    add("--video", options.videoPath);
    for (std::size_t later = 1; later < files.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (files[earlier].identity != files[later].identity) continue;
            const std::string option = files[later].option;
            if (files[earlier].option == std::string("--replay")) {
                return "quorvix: " + option + " would overwrite the replayed file " + files[later].path;
            }
            return "quorvix: " + std::string(files[earlier].option) + " and " + option + " name the same file " +
                   files[later].path;
        }
    }
    return std::nullopt;
}

}  // namespace quorvix
