/*
 * Turns the paths of the options into file identities and looks for two that are equal. Both
 * checks build the list afresh through namedFiles(), so each sees the file system as it is at the
 * time of the call. The first compares every pair before the run; the second compares one option's
 * file with the others.
 */
#include "app/SameFile.h"

#include <vector>

#include "base/OutputPath.h"

namespace quorvix {

namespace {

// What a path names (base/OutputPath: links followed, a dangling one too): nothing for what no
// run destroys by writing it (a device such as /dev/null, a named pipe) or what cannot be
// looked at.
std::optional<FileIdentity> identityOf(const std::string& path) {
    const OutputPath where = inspectOutputPath(path);
    switch (where.kind) {
    case OutputKind::NewFile:
    case OutputKind::RegularFile:
    case OutputKind::StandardOutput:
        return where.identity;
    case OutputKind::Pipe:
    case OutputKind::Folder:
    case OutputKind::Device:
    case OutputKind::Unreachable:
        break;
    }
    // A path without an identity is left out of the comparison, so two outputs may both go to
    // /dev/null.
    return std::nullopt;
}

struct NamedFile {
    const char* option;
    std::string path;
    FileIdentity identity;
};

std::vector<NamedFile> namedFiles(const RunOptions& options) {
    std::vector<NamedFile> files;
    const auto add = [&files](const char* option, const std::optional<std::string>& path) {
        if (!path) return;
        if (const std::optional<FileIdentity> identity = identityOf(*path)) files.push_back({option, *path, *identity});
    };
    // The replay comes first in the list, so in a clashing pair it can only be the earlier one,
    // which sameFileRefusal() relies on for its wording.
    add("--replay", options.replayPath);
    add("--record", options.recordPath);
    add("--snapshot", options.snapshotPath);
    add("--video", options.videoPath);
    return files;
}

}  // namespace

std::optional<std::string> sameFileRefusal(const RunOptions& options) {
    const std::vector<NamedFile> files = namedFiles(options);
    // Each file is compared with those before it: with three files, index 2 meets 0 and 1. Fewer
    // than two files give no pair and no refusal.
    for (std::size_t later = 1; later < files.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (files[earlier].identity != files[later].identity) continue;
            const std::string option = files[later].option;
            // The std::string makes this compare the text; two plain char pointers would compare
            // addresses.
            if (files[earlier].option == std::string("--replay")) {
                return "quorvix: " + option + " would overwrite the replayed file " + files[later].path;
            }
            return "quorvix: " + std::string(files[earlier].option) + " and " + option + " name the same file " +
                   files[later].path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> sameFileNow(const RunOptions& options, std::string_view option) {
    const std::vector<NamedFile> files = namedFiles(options);
    for (const NamedFile& placing : files) {
        if (placing.option != option) continue;
        for (const NamedFile& other : files) {
            // The option's own entry is skipped, as it would always match itself.
            if (other.option != option && other.identity == placing.identity) {
                return std::string("it is now the file of ") + other.option + " " + other.path;
            }
        }
    }
    return std::nullopt;
}

}  // namespace quorvix
