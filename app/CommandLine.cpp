/*
 * Turns the arguments after the program name into one CommandLine: an action, with either the
 * settings of a run or the message that refuses it. A single pass sends each option through
 * applyOption, which writes straight into the settings or into Requests, and sets the positionals
 * aside. Checks between options wait until that pass is over, so the order of the options does not
 * matter to them. Then come --help, --version and --list-devices, and last the positionals, whose
 * mode also decides the capture settings. The first problem met ends the parse, and only its
 * message is reported.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "app/NoPictureWarnings.h"
#include "camera/CameraSink.h"

namespace quorvix {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// What readDecimal reads of a text: its value, and where the digits it read end.
struct DecimalRead {
    std::int32_t value = 0;
    std::size_t digitsBegin = 0;
    std::size_t digitsEnd = 0;
};

// Never fails: the caller judges the text by the two positions. "-20x" gives -20 with digits from
// 1 to 3, while "+" gives 0 with both positions at 1.
DecimalRead readDigits(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t begin = i;
    // Accumulated as a magnitude that stops growing past the int32 range.
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Clamped at every digit, so the product stays near 2^31 * 10 and cannot overflow 64 bits
        // however long the text is.
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), kLimit);
    }
    // The negative side reaches one further than the positive: "-2147483648" is exact, while
    // "2147483648" becomes 2147483647.
    const auto value = static_cast<std::int32_t>(negative ? -magnitude : std::min(magnitude, kLimit - 1));
    return DecimalRead{value, begin, i};
}

// Leading blanks, one optional sign, at least one digit and nothing after them.
bool isWholeNumber(std::string_view text) {
    const DecimalRead read = readDigits(text);
    // Equal positions mean that no digit was read. "12 " and "1.5" fail the second test, but a
    // number too large for 32 bits passes and is saturated.
    return read.digitsEnd > read.digitsBegin && read.digitsEnd == text.size();
}

std::optional<double> positiveSeconds(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no blanks and takes no '+', so " 5" and "+5" are refused. It does accept
    // "inf" and "nan", which the isfinite test turns away.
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
        // Read as unsigned, so a minus sign is an error, and wider than a byte, so that 256 is
        // refused by the range test instead of wrapping to 0.
        unsigned value = 0;
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, value);
        if (digits.empty() || error != std::errc{} || stop != end || value < 1 || value > 255) return std::nullopt;
        return static_cast<std::uint8_t>(value);
    };
    const auto bus = number(text.substr(0, colon));
    // Split at the first colon only: in "1:2:3" the second part is "2:3", which number refuses
    // because it stops before the end.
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
    // No '=' and nothing after the '=' are kept apart: "--camera" has no value and takes the
    // default name, "--camera=" has an empty one and is refused.
    const std::optional<std::string_view> value =
        equals == std::string_view::npos ? std::nullopt : std::optional(arg.substr(equals + 1));

    // The pointers lead into the caller's objects, so a new flag needs just a row here and a bool
    // to point at.
    const std::pair<std::string_view, bool*> flags[] = {
        {"--help", &requests.help},         {"--version", &requests.version},
        {"--list-devices", &requests.listDevices},
        {"--unpaced", &options.unpaced},    {"--headless", &options.headless},
        {"--deterministic", &options.deterministic}, {"--aspect", &options.aspect},
        {"--wait", &options.wait},          {"--quiet", &options.quiet},
        {"--loop", &options.loop},          {"--adaptive", &options.adaptive},
        {"--overwrite", &options.overwrite}};
    for (const auto& [flag, field] : flags) {
        if (name != flag) continue;
        // Even "--quiet=" is refused, as an empty value is still a value.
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
        // A bad text leaves the field empty, which is also how a missing --duration looks; the
        // message returned is what keeps such a run from starting.
        options.durationSeconds = positiveSeconds(*value);
        return options.durationSeconds ? std::string() : badValue(name, *value);
    }
    if (name == "--camera") {
        if (value && value->empty()) return missingValue(name, "--camera[=NAME]");
        options.cameraName = value ? std::string(*value) : std::string(kDefaultCameraName);
        return {};
    }
    if (name == "--snapshot-shape") {
        if (!value || value->empty()) return missingValue(name, "--snapshot-shape=exact or 4:3");
        if (*value != "exact" && *value != "4:3") return badValue(name, *value, "exact or 4:3");
        options.snapshotShape = *value == "exact" ? SnapshotShape::Exact : SnapshotShape::FourThree;
        return {};
    }
    if (name == "--device") {
        if (!value || value->empty()) return missingValue(name, "--device=BUS:ADDRESS");
        options.device = usbAddress(*value);
        return options.device ? std::string() : badValue(name, *value, "BUS:ADDRESS, as --list-devices shows");
    }
    if (name == "--sim") {
        if (value && value->empty()) return missingValue(name, "--sim[=SCENE][,KEY=VALUE...]");
        SimOptionsError error;
        // Passes on what follows the name, including the '=': nothing for a bare "--sim",
        // "=SCENE,KEY=VALUE" otherwise.
        options.sim = parseSimOptions(arg.substr(name.size()), &error);
        if (options.sim) return {};
        // An unknown key is an unknown option, as a misspelt option is.
        return error.badValue ? badValue("--sim key " + error.key, error.value) : unknownOption(arg);
    }
    return unknownOption(arg);
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The option an argument gives, with the short ones under their long names.
std::string_view optionOf(std::string_view arg) {
    // Whole arguments only: "-q=1" stays as it is and ends as an unknown option.
    if (arg == "-h") return "--help";
    if (arg == "-q") return "--quiet";
    if (arg == "-y") return "--overwrite";
    return arg;
}

CommandLine refused(std::string message) {
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.message = std::move(message);
    return line;
}

}  // namespace

std::int32_t readDecimal(std::string_view text) { return readDigits(text).value; }

bool isOption(std::string_view arg) {
    // The letter is what keeps negative adjustments such as "-20" positional. A bare "--" counts
    // as an option, and applyOption then refuses it as unknown.
    return arg.starts_with("--") || (arg.size() >= 2 && arg[0] == '-' && isLetter(arg[1]));
}

bool adaptiveMode(std::int32_t runMode) { return runMode == 3 || runMode == 6; }

std::string adaptiveRefusal(std::int32_t runMode) {
    return "quorvix: --adaptive works with mode 3 or mode 6, not mode " + std::to_string(runMode);
}

CommandLine parseCommandLine(std::span<const std::string> args) {
    CommandLine line;
    RunSettings& settings = line.settings;
    // These views, like those in `given`, point into `args` or at string literals, so they hold
    // until the function returns.
    std::vector<std::string_view> positionals;
    std::vector<std::string_view> given;  // the options applied, by name
    Requests requests;
    for (const std::string& arg : args) {
        if (!isOption(arg)) {
            positionals.push_back(arg);
            continue;
        }
        const std::string_view option = optionOf(arg);
        // Compared without the value and after optionOf, so "--record=a --record=b" and "-q
        // --quiet" both count as given twice.
        const std::string_view name = option.substr(0, option.find('='));
        if (std::find(given.begin(), given.end(), name) != given.end()) {
            return refused("quorvix: " + std::string(name) + " given twice");
        }
        std::string message = applyOption(option, settings.options, requests);
        if (!message.empty()) return refused(std::move(message));
        given.push_back(name);
    }
    // Counts the raw arguments, so a positional or even --help beside it is refused too.
    if (requests.listDevices && args.size() > 1) {
        return refused("quorvix: --list-devices takes no other arguments");
    }
    if (settings.options.replayPath && settings.options.sim) {
        return refused("quorvix: --replay and --sim cannot be used together");
    }
    if ((settings.options.replayPath || settings.options.sim) && settings.options.device) {
        return refused("quorvix: --device chooses a USB grabber; it cannot be used with --replay or --sim");
    }
    // The virtual grabber can go and come back (--sim=...,unplug=T,replug=D); a replay cannot.
    if (settings.options.replayPath && settings.options.wait) {
        return refused("quorvix: --wait waits for a grabber; it cannot be used with --replay");
    }
    // This and the checks above come before the requests are answered: "--help --loop" is an
    // error, not the help text.
    if (settings.options.loop && !settings.options.replayPath) {
        return refused("quorvix: --loop starts a replay again at its end; it needs --replay");
    }
    // --help wins over --version, and any positionals are ignored unread.
    if (requests.help || requests.version || requests.listDevices) {
        line.action = requests.help      ? CommandLine::Action::Help
                      : requests.version ? CommandLine::Action::Version
                                         : CommandLine::Action::ListDevices;
        return line;
    }
    if (positionals.empty() && settings.options.replayPath) {
        // No mode is known yet, so runMode and the capture settings keep their defaults here.
        // makeLink fills both from the recording and makes the --adaptive check and the mode
        // warning that this return skips.
        settings.modeFromReplay = true;
        line.action = CommandLine::Action::Run;
        return line;
    }
    if (positionals.empty()) {
        line.action = CommandLine::Action::Usage;
        return line;
    }
    if (positionals.size() > 4) {
        return refused("quorvix: extra argument '" + std::string(positionals[4]) +
                       "' (the command line takes <Mode> [<Brightness> <Contrast> <Color>])");
    }
    if (positionals.size() != 1 && positionals.size() != 4) {
        std::string values;
        // Starts at 1 to leave out the mode: "3 10 20" reports "given: 10 20".
        for (std::size_t i = 1; i < positionals.size(); ++i) values += (i > 1 ? " " : "") + std::string(positionals[i]);
        return refused("quorvix: give <Brightness> <Contrast> <Color> all three or none (given: " + values + ")");
    }
    static constexpr std::string_view kNames[] = {"<Mode>", "<Brightness>", "<Contrast>", "<Color>"};
    for (std::size_t i = 0; i < positionals.size(); ++i) {
        // Every text is checked before one is converted, since readDecimal alone would turn "abc"
        // into 0. The index stays within kNames because more than four positionals were refused
        // above.
        if (!isWholeNumber(positionals[i])) return refused(badValue(kNames[i], positionals[i], "a whole number"));
    }
    settings.runMode = readDecimal(positionals[0]);
    if (settings.options.adaptive && !adaptiveMode(settings.runMode)) return refused(adaptiveRefusal(settings.runMode));
    // With the mode alone, the adjustments keep the defaults of RunSettings.
    if (positionals.size() == 4) {
        settings.adjust.brightness = readDecimal(positionals[1]);
        settings.adjust.contrast = readDecimal(positionals[2]);
        settings.adjust.color = readDecimal(positionals[3]);
    }
    // A mode without a picture makes the adjustments moot.
    std::optional<std::string> warning = modeWarning(settings.runMode);
    if (!warning && positionals.size() == 4) warning = adjustmentWarning(settings.adjust);
    // A warning does not refuse the run: the action is still Run, and quorvixMain prints the
    // notice first.
    line.notice = warning.value_or("");
    settings.capture = captureSettingsFor(settings.runMode);
    line.action = CommandLine::Action::Run;
    return line;
}

}  // namespace quorvix
