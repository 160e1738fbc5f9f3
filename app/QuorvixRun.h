#pragma once
// One run of the program: the command line, then the link, the decoder, the renderer and the
// display wired around the transfer loop. Returns the exit status (app/ExitStatus.h).
#include <span>
#include <string>

#include "app/EndSignals.h"
#include "app/RunSettings.h"
#include "base/Console.h"
#include "capture/ReplayLink.h"
#include "capture/UsbLink.h"

namespace quorvix {

// `out` is the program's console (standard output), `errors` standard error; `signals` are
// asked between the steps of every wait whether the run is to end.
int runQuorvix(const RunSettings& settings, Console& out, Console& errors, const EndSignals& signals);
// The run on a link already chosen: recording, device set-up, decoding, display, snapshot.
// `replay` is the link when it is a replay (Space pauses it when it is paced).
int runOnLink(UsbLink& link, const RunSettings& settings, Console& out, Console& errors,
              const EndSignals& signals, ReplayLink* replay = nullptr);
// --list-devices: one line per grabber on the link's bus, "BUS:ADDRESS  port PATH  VVVV:PPPP".
int listDevices(UsbLink& link, Console& out, Console& errors);
// `args` are the arguments after the program name.
int quorvixMain(std::span<const std::string> args, Console& out, Console& errors);

}  // namespace quorvix
