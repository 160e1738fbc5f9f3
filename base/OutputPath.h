#pragma once
// What an output's path names, as a write to it finds it: "-", and any other name of the file or
// pipe standard output is, name standard output; symbolic links are followed to their end, a
// dangling one too, so that a file still to be made is known by the folder and the name it will
// have and two names of it compare equal.
#include <sys/types.h>

#include <string>

namespace quorvix {

inline constexpr const char* kStandardOutputName = "-";

enum class OutputKind {
    NewFile,         // nothing there yet: the write makes it
    RegularFile,
    Pipe,            // a named pipe
    StandardOutput,  // "-", or the regular file, pipe or socket standard output is
    Folder,
    Device,          // anything else there: /dev/null, a terminal
    Unreachable,     // cannot be looked at: `error` says why
};

// An existing file by its device and inode; one still to be made by its folder's device and
// inode and its name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // of a file still to be made
    bool operator==(const FileIdentity&) const = default;
};

struct OutputPath {
    OutputKind kind = OutputKind::Unreachable;
    std::string target;     // the path with every symbolic link followed: the name a rename replaces
    FileIdentity identity;  // for all but Folder, Device and Unreachable
    int error = 0;          // errno, for Unreachable
};

OutputPath inspectOutputPath(const std::string& path);

}  // namespace quorvix
