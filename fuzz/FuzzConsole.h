#pragma once
// The consoles of a fuzzed run: everything the program would print goes to /dev/null, so
// the writes still happen (and are checked) but nothing floods the fuzzer's output.
#include "base/Console.h"

namespace quorvix::fuzz {

Console& nullConsole();

}  // namespace quorvix::fuzz
