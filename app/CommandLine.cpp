#include "app/CommandLine.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace quorvix {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The text after "--name=", or nothing when `arg` is not that option with a non-empty value.
std::optional<std::string> valueOf(std::string_view arg, std::string_view name) {
    if (arg.size() <= name.size() + 1 || arg.substr(0, name.size()) != name || arg[name.size()] != '=') {
        return std::nullopt;
    }
    return std::string(arg.substr(name.size() + 1));
}

std::optional<double> positiveSeconds(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || !std::isfinite(value) || value <= 0.0) return std::nullopt;
    return value;
}

// Applies one option; false when it is unknown or malformed.
bool applyOption(std::string_view arg, RunOptions& options, bool& help) {
    if (arg == "--help") {
        help = true;
    } else if (arg == "--unpaced") {
        options.unpaced = true;
    } else if (arg == "--headless") {
        options.headless = true;
    } else if (arg == "--deterministic") {
        options.deterministic = true;
    } else if (auto path = valueOf(arg, "--replay")) {
        options.replayPath = std::move(path);
    } else if (auto path = valueOf(arg, "--record")) {
        options.recordPath = std::move(path);
    } else if (auto path = valueOf(arg, "--snapshot")) {
        options.snapshotPath = std::move(path);
    } else if (auto text = valueOf(arg, "--duration")) {
        options.durationSeconds = positiveSeconds(*text);
        return options.durationSeconds.has_value();
    } else if (arg == "--sim" || arg.starts_with("--sim=")) {
        options.sim = parseSimOptions(arg.substr(5));
        return options.sim.has_value();
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::int32_t readDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated as a magnitude that stops growing past the int32 range.
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), kLimit);
    }
    if (negative) return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(std::min(magnitude, kLimit - 1));
}

CommandLine parseCommandLine(std::span<const std::string> args) {
    CommandLine line;
    RunSettings& settings = line.settings;
    std::vector<std::string_view> positionals;
    bool help = false;
    for (const std::string& arg : args) {
        if (!arg.starts_with("--")) {
            positionals.push_back(arg);
            continue;
        }
        if (!applyOption(arg, settings.options, help)) {
            line.action = CommandLine::Action::Error;
            line.message = "quorvix: unknown option '" + arg + "' (see --help)";
            return line;
        }
    }
    if (settings.options.replayPath && settings.options.sim) {
        line.action = CommandLine::Action::Error;
        line.message = "quorvix: --replay and --sim cannot be used together";
        return line;
    }
    if (help) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (positionals.empty()) {
        line.action = CommandLine::Action::Usage;
        return line;
    }
    settings.runMode = readDecimal(positionals[0]);
    if (positionals.size() >= 4) {
        settings.adjust.brightness = readDecimal(positionals[1]);
        settings.adjust.contrast = readDecimal(positionals[2]);
        settings.adjust.color = readDecimal(positionals[3]);
    }
    settings.capture = captureSettingsFor(settings.runMode);
    line.action = CommandLine::Action::Run;
    return line;
}

}  // namespace quorvix
