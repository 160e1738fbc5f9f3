// Any argument vector (the input split at NUL bytes) through the command line, --sim's
// sub-options included; the help, version and usage texts are written when asked for.
#include <cstdint>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/UsageText.h"
#include "fuzz/FuzzConsole.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(size > 0 ? 1 : 0);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    const quorvix::CommandLine line = quorvix::parseCommandLine(args);
    quorvix::Console& console = quorvix::fuzz::nullConsole();
    if (line.action == quorvix::CommandLine::Action::Help) quorvix::writeHelp(console);
    if (line.action == quorvix::CommandLine::Action::Version) quorvix::writeVersion(console);
    if (line.action == quorvix::CommandLine::Action::Usage) quorvix::writeUsage(console);
    return 0;
}
