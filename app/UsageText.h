#pragma once
// The usage text (printed without a mode) and the --help text.
#include "base/Console.h"

namespace quorvix {

// The usage text as its 18 writes.
void writeUsage(Console& console);
// The usage text, then one line per option, the virtual grabber's (with its scenes and keys) last.
void writeHelp(Console& console);

}  // namespace quorvix
