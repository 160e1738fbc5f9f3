#pragma once
// Which stream is the run's console: standard output, unless an output's data goes there
// ("-", /dev/stdout, or the very file or pipe standard output is); then every console line, the
// report included, goes to standard error, so that none lands in the data.
#include "app/RunSettings.h"
#include "base/Console.h"

namespace quorvix {

Console& runConsole(const RunOptions& options, Console& out, Console& errors);

}  // namespace quorvix
