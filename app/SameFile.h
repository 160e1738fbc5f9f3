#pragma once
// The files a run reads and writes (--replay, --record, --snapshot, --video) must be different
// files: writing one over another destroys it (a snapshot onto the replayed stream, a video
// onto the recording). Compared by device and inode, so that hard and symbolic links count.
#include <optional>
#include <string>

#include "app/RunSettings.h"

namespace quorvix {

// The message refusing the run when two of the options name the same file, else nothing.
std::optional<std::string> sameFileRefusal(const RunOptions& options);

}  // namespace quorvix
