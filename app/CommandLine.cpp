#include "app/CommandLine.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace quorvix {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::optional<double> positiveSeconds(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || !std::isfinite(value) || value <= 0.0) return std::nullopt;
    return value;
}

// An empty value shows as '' so that the line still names it.
std::string badValue(std::string_view name, std::string_view value, std::string_view why = {}) {
    std::string message =
        "quorvix: bad value for " + std::string(name) + ": " + (value.empty() ? "''" : std::string(value));
    if (!why.empty()) message += " (" + std::string(why) + ")";
    return message;
}

std::string missingValue(std::string_view name, std::string_view form) {
    return "quorvix: missing value for " + std::string(name) + " (" + std::string(form) + ")";
}

std::string unknownOption(std::string_view arg) {
    return "quorvix: unknown option '" + std::string(arg) + "' (see --help)";
}

// "BUS:ADDRESS" in decimal, each 1 to 255 (leading zeros as lsusb prints them).
std::optional<UsbAddress> usbAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<std::uint8_t> {
        unsigned value = 0;
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, value);
        if (digits.empty() || error != std::errc{} || stop != end || value < 1 || value > 255) return std::nullopt;
        return static_cast<std::uint8_t>(value);
    };
    const auto bus = number(text.substr(0, colon));
    const auto device = number(text.substr(colon + 1));
    if (!bus || !device) return std::nullopt;
    return UsbAddress{*bus, *device};
}

// What the options ask for instead of a run.
struct Requests {
    bool help = false;
    bool version = false;
    bool listDevices = false;
};

// Applies one option ("--name" or "--name=value"); the error message when it is unknown or its
// value is bad, empty when it was applied.
std::string applyOption(std::string_view arg, RunOptions& options, Requests& requests) {
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const std::optional<std::string_view> value =
        equals == std::string_view::npos ? std::nullopt : std::optional(arg.substr(equals + 1));

    const std::pair<std::string_view, bool*> flags[] = {
        {"--help", &requests.help},         {"--version", &requests.version},
        {"--list-devices", &requests.listDevices},
        {"--unpaced", &options.unpaced},    {"--headless", &options.headless},
        {"--deterministic", &options.deterministic}, {"--aspect", &options.aspect},
        {"--wait", &options.wait},          {"--overwrite", &options.overwrite}};
    for (const auto& [flag, field] : flags) {
        if (name != flag) continue;
        if (value) return badValue(name, *value, std::string(name) + " takes no value");
        *field = true;
        return {};
    }
    const std::pair<std::string_view, std::optional<std::string>*> files[] = {
        {"--replay", &options.replayPath},
        {"--record", &options.recordPath},
        {"--snapshot", &options.snapshotPath},
        {"--video", &options.videoPath}};
    for (const auto& [option, field] : files) {
        if (name != option) continue;
        if (!value || value->empty()) return missingValue(name, std::string(name) + "=FILE");
        *field = std::string(*value);
        return {};
    }
    if (name == "--duration") {
        if (!value || value->empty()) return missingValue(name, "--duration=SECONDS");
        options.durationSeconds = positiveSeconds(*value);
        return options.durationSeconds ? std::string() : badValue(name, *value);
    }
    if (name == "--device") {
        if (!value || value->empty()) return missingValue(name, "--device=BUS:ADDRESS");
        options.device = usbAddress(*value);
        return options.device ? std::string() : badValue(name, *value, "BUS:ADDRESS, as --list-devices shows");
    }
    if (name == "--sim") {
        if (value && value->empty()) return missingValue(name, "--sim[=SCENE][,KEY=VALUE...]");
        SimOptionsError error;
        options.sim = parseSimOptions(arg.substr(name.size()), &error);
        if (options.sim) return {};
        // An unknown key is an unknown option, as a misspelt option is.
        return error.badValue ? badValue("--sim key " + error.key, error.value) : unknownOption(arg);
    }
    return unknownOption(arg);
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
    Requests requests;
    for (const std::string& arg : args) {
        if (arg == "-h") {
            requests.help = true;
            continue;
        }
        if (arg == "-y") {
            settings.options.overwrite = true;
            continue;
        }
        // Any other argument is an option only with two dashes, so "-20" stays a brightness.
        if (!arg.starts_with("--")) {
            positionals.push_back(arg);
            continue;
        }
        std::string message = applyOption(arg, settings.options, requests);
        if (!message.empty()) {
            line.action = CommandLine::Action::Error;
            line.message = std::move(message);
            return line;
        }
    }
    if (settings.options.replayPath && settings.options.sim) {
        line.action = CommandLine::Action::Error;
        line.message = "quorvix: --replay and --sim cannot be used together";
        return line;
    }
    if ((settings.options.replayPath || settings.options.sim) && (settings.options.device || settings.options.wait)) {
        line.action = CommandLine::Action::Error;
        line.message = "quorvix: --device and --wait choose a USB grabber; they cannot be used with --replay or --sim";
        return line;
    }
    if (requests.help || requests.version || requests.listDevices) {
        line.action = requests.help      ? CommandLine::Action::Help
                      : requests.version ? CommandLine::Action::Version
                                         : CommandLine::Action::ListDevices;
        return line;
    }
    if (positionals.empty() && settings.options.replayPath) {
        settings.modeFromReplay = true;
        line.action = CommandLine::Action::Run;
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
    } else if (positionals.size() > 1) {
        std::string given;
        for (std::size_t i = 1; i < positionals.size(); ++i) given += " " + std::string(positionals[i]);
        line.notice = "quorvix: ignoring" + given +
                      ": <Brightness> <Contrast> <Color> take effect only when all three are given";
    }
    settings.capture = captureSettingsFor(settings.runMode);
    line.action = CommandLine::Action::Run;
    return line;
}

}  // namespace quorvix
