/*
 * Ends a run by handing one picture, the last one or else the blank, to saveSnapshot, and turns
 * the outcome into console messages and finish's result.
 */
#include "display/SnapshotWriter.h"

#include <utility>

#include "display/Snapshot.h"

namespace quorvix {

SnapshotWriter::SnapshotWriter(std::string path, std::optional<Picture> blank, std::int32_t runMode, Console& errors,
                               SnapshotShape shape, ReplacementRules rules)
    : path_(std::move(path)),
      blank_(std::move(blank)),
      runMode_(runMode),
      errors_(errors),
      shape_(shape),
      rules_(std::move(rules)) {}

bool SnapshotWriter::finish(const Picture* last, std::uint64_t) {
    if (last == nullptr) {
        if (!blank_) {
            errors_.print("quorvix: mode %d has no picture; no snapshot written\n", runMode_);
            // Having no picture to write counts as success: only a failed save makes finish return
            // false.
            return true;
        }
        // No packet came (or none of this mode's): the mode's picture as it starts, empty.
        last = &*blank_;
        // This is a notice, not an error: the blank picture still goes through the save below.
        errors_.write("quorvix: no video arrived; the snapshot is empty\n");
    }
    std::string reason;
    if (!saveSnapshot(*last, path_, reason, shape_, rules_)) {
        errors_.write("quorvix: cannot write snapshot " + path_ + ": " + reason + "\n");
        return false;
    }
    return true;
}

}  // namespace quorvix
