#pragma once
// The command line: options ("--...", "-h", "-q" and "-y") anywhere, each at most once, then the
// mode and, all three or none, the adjustments, each a whole number.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/RunSettings.h"

namespace quorvix {

// Leading white space, one optional sign, digits up to the first other character; a text
// without digits reads 0, and a number beyond 32 bits saturates to the int32 range. The
// command line reads its whole numbers with it.
// Whether --adaptive works in `runMode` (3 and 6, whose sampling patterns it knows), and what
// the program says when it does not.
bool adaptiveMode(std::int32_t runMode);
std::string adaptiveRefusal(std::int32_t runMode);

std::int32_t readDecimal(std::string_view text);

// "--name...", or a dash and a letter ("-q", "-v"); "-20" and "-" are positional.
bool isOption(std::string_view arg);

struct CommandLine {
    enum class Action {
        Run,          // settings hold the run
        Usage,        // no positional argument
        Help,         // --help or -h
        Version,      // --version
        ListDevices,  // --list-devices
        Error,        // message says what is wrong; exit status 2
    };
    Action action = Action::Usage;
    RunSettings settings;
    std::string message;
    // For a run: one line for standard error when its settings make no picture (app/NoPictureWarnings.h).
    std::string notice;
};

// `args` are the arguments after the program name.
CommandLine parseCommandLine(std::span<const std::string> args);

}  // namespace quorvix
