#pragma once
// Key S: the picture saved now, as PNG in the snapshot's shape (at picture size unless
// --snapshot-shape=4:3), under a name made from the local time in the current folder, never
// replacing a file that is there.
#include <ctime>
#include <optional>
#include <string>

#include "base/Console.h"
#include "base/Picture.h"
#include "display/Snapshot.h"

namespace quorvix {

// "quorvix-YYYYMMDD-HHMMSS.png" for `time`; number N > 1 adds "-N" before the extension.
std::string savedPictureName(const std::tm& time, int number);

// Saves the picture in `folder` under the first of those names (1, 2, 3, ...) that is free:
// the file is made exclusively, so a file made meanwhile by anyone else is never replaced.
// The file name, or nothing with the one-line reason in `error` (and no file left behind).
std::optional<std::string> savePictureIn(const Picture& picture, const std::string& folder, const std::tm& time,
                                         std::string& error, SnapshotShape shape = SnapshotShape::Exact);

// What the key does: saves in the current folder at the local time and prints
// "quorvix: picture saved as NAME", or one line saying why it could not be saved.
bool savePictureNow(const Picture& picture, Console& console, SnapshotShape shape = SnapshotShape::Exact);

}  // namespace quorvix
