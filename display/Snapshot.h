#pragma once
// Saves the picture (picture size, not window size) in the image format of the file's
// extension, as Qt's image writer knows it, with the shape of the picture's pixels (a PNG's
// pHYs).
#include <cstdint>
#include <string>

#include "base/FileReplacement.h"
#include "base/Picture.h"

namespace quorvix {

// How a snapshot (and key S's picture) is written: the exact picture at the mode's size with
// the shape of its pixels in the file (a PNG's pHYs), or at 4:3, 768 x 576 square pixels,
// smoothly scaled, for viewers that ignore that shape.
enum class SnapshotShape { Exact, FourThree };
inline constexpr std::int32_t kFourThreeWidth = 768;
inline constexpr std::int32_t kFourThreeHeight = 576;

// Whether a snapshot can be written to `path` before the run starts: its folder exists and is
// writable, and Qt has a writer for its extension. False with the reason in `error`.
bool checkSnapshotPath(const std::string& path, std::string& error);
// Encodes the picture in `shape`, writes it beside `path` and renames it into place (`rules`),
// so that a write that fails (a full disk) leaves the file that was there as it was; a named
// pipe gets it once a reader opens it, within kReaderStallTime. False with the system's (or the
// image writer's) reason in `reason`.
bool saveSnapshot(const Picture& picture, const std::string& path, std::string& reason,
                  SnapshotShape shape = SnapshotShape::Exact, ReplacementRules rules = {});

}  // namespace quorvix
