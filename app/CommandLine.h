#pragma once
// The command line: options ("--...", "-h" and "-y") anywhere, then the mode and the three adjustments.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/RunSettings.h"

namespace quorvix {

// Leading white space, one optional sign, digits up to the first other character; a text
// without digits reads 0, and a number beyond 32 bits saturates to the int32 range.
std::int32_t readDecimal(std::string_view text);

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
    // For a run: one line for standard error about arguments that were given but are ignored.
    std::string notice;
};

// `args` are the arguments after the program name.
CommandLine parseCommandLine(std::span<const std::string> args);

}  // namespace quorvix
