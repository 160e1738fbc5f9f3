#pragma once
// How the run's files take their names. A take (the recording, the video) is a moment that
// cannot be captured again: an existing one is replaced only when the user says so (-y,
// --overwrite), checked before the run and again, without a race, when the file is renamed
// into place. The snapshot, a picture of how the run ended, is replaced like any output
// (key S never replaces: it numbers its names). No file is renamed onto another option's file.
#include <optional>
#include <string>

#include "app/RunSettings.h"
#include "base/FileReplacement.h"

namespace quorvix {

// The message refusing the run when an existing recording or video would be replaced without
// -y, else nothing. A file the user may not write is left to the output's own refusal, which
// gives the system's reason.
std::optional<std::string> existingTakeRefusal(const RunOptions& options);
// The rules the file of `option` ("--record", "--video", "--snapshot") is put in place by.
ReplacementRules placingRules(const RunOptions& options, const char* option);

}  // namespace quorvix
