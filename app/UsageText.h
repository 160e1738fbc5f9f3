#pragma once
// The usage text (printed without a mode), the --help text and the --version line.
#include "base/Console.h"

namespace quorvix {

// The usage text as its 18 writes.
void writeUsage(Console& console);
// The usage text, then one line per option, the virtual grabber's (with its scenes and keys) last,
// then the window's keys and the exit status.
void writeHelp(Console& console);
// "quorvix VERSION", the project's version.
void writeVersion(Console& console);

}  // namespace quorvix
