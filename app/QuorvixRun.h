#pragma once
// One run of the program: the command line, then the link, the decoder, the renderer and the
// display wired around the transfer loop. Returns the exit status.
#include <span>
#include <string>

#include "app/RunSettings.h"
#include "capture/UsbLink.h"
#include "base/Console.h"

namespace quorvix {

// `out` is the program's console (standard output), `errors` standard error.
int runQuorvix(const RunSettings& settings, Console& out, Console& errors);
// The run on a link already chosen: recording, device set-up, decoding, display, snapshot.
int runOnLink(UsbLink& link, const RunSettings& settings, Console& out, Console& errors);
// `args` are the arguments after the program name.
int quorvixMain(std::span<const std::string> args, Console& out, Console& errors);

}  // namespace quorvix
