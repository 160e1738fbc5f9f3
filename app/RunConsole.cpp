/*
 * Tests the record, video and snapshot paths in turn; the replay path is left out because it is
 * only read.
 */
#include "app/RunConsole.h"

#include "base/OutputPath.h"

namespace quorvix {

Console& runConsole(const RunOptions& options, Console& out, Console& errors) {
    for (const std::optional<std::string>* path : {&options.recordPath, &options.videoPath, &options.snapshotPath}) {
        if (*path && inspectOutputPath(**path).kind == OutputKind::StandardOutput) return errors;
    }
    return out;
}

}  // namespace quorvix
