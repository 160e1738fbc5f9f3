#pragma once
// The files a run reads and writes (--replay, --record, --snapshot, --video) must be different
// files: writing one over another destroys it (a snapshot onto the replayed stream, a video
// onto the recording). Compared by device and inode, so that hard and symbolic links count, and
// a name still to be made by its folder and name, the links to it followed.
#include <optional>
#include <string>
#include <string_view>

#include "app/RunSettings.h"

namespace quorvix {

// The message refusing the run when two of the options name the same file, else nothing.
std::optional<std::string> sameFileRefusal(const RunOptions& options);
// Asked again just before the file of `option` ("--snapshot") is renamed onto its name, as
// links may have been made meanwhile: why not ("it is now the file of --record FILE"), or
// nothing.
std::optional<std::string> sameFileNow(const RunOptions& options, std::string_view option);

}  // namespace quorvix
