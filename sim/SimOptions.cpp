/*
 * Turns the text after --sim into a SimOptions, refusing the whole text at the first item it
 * cannot accept. parseSimOptions cuts the text at commas, takes an item without '=' as the scene,
 * and hands the others to applyKey, which checks the value before storing it. The options are
 * built in a local object, so a refusal never exposes a half-filled result. The pieces are views
 * into the caller's text; what outlives the call is copied into strings.
 */
#include "sim/SimOptions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace quorvix {

namespace {

// Empty pieces are kept, so the result has at least one item and "a,,b" gives three.
// parseSimOptions relies on this to refuse doubled and trailing commas.
std::vector<std::string_view> splitItems(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

// The whole text must be one number: "12x" stops before the end and is refused, as are an empty
// text, a leading space or '+', and a value too large for T. A minus sign is refused for the
// unsigned seed.
template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars also reads "inf" and "nan". A NaN would pass the range test in parseInRange,
        // since both of its comparisons are false.
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

// Both bounds are included, so a probability of exactly 0 or 1 is accepted.
std::optional<double> parseInRange(std::string_view text, double low, double high) {
    const auto value = parseNumber<double>(text);
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

// Timebase errors beyond 1 % are no longer a PAL source the line timing can follow.
constexpr double kMaxEpsPpm = 10000.0;
// Shared upper limit of the keys given in seconds, about 31.7 years.
constexpr double kMaxSeconds = 1e9;

// BadValue is kept apart from UnknownKey because only a bad value is reported with its key and
// text.
enum class KeyResult { Applied, UnknownKey, BadValue };

// Stores nothing unless the value passes its check. A key given twice keeps the later value. A new
// key also needs a line in simHelpText.
KeyResult applyKey(SimOptions& options, std::string_view key, std::string_view value) {
    if (key == "noise") {
        const auto v = parseInRange(value, 0.0, 4096.0);
        if (!v) return KeyResult::BadValue;
        options.noise = *v;
    } else if (key == "eps") {
        const auto v = parseInRange(value, -kMaxEpsPpm, kMaxEpsPpm);
        if (!v) return KeyResult::BadValue;
        options.eps = *v;
    } else if (key == "drop" || key == "noburst") {
        const auto v = parseInRange(value, 0.0, 1.0);
        if (!v) return KeyResult::BadValue;
        (key == "drop" ? options.drop : options.noburst) = *v;
    } else if (key == "seed") {
        const auto v = parseNumber<std::uint64_t>(value);
        if (!v) return KeyResult::BadValue;
        options.seed = *v;
    } else if (key == "field") {
        const auto v = parseNumber<std::int32_t>(value);
        if (!v) return KeyResult::BadValue;
        options.firstField = *v;
    } else if (key == "stall" || key == "unplug" || key == "short" || key == "overrun" || key == "replug") {
        const auto v = parseInRange(value, 0.0, kMaxSeconds);
        if (!v) return KeyResult::BadValue;
        // v holds a value here, so assigning it marks the event as requested; a time of 0
        // therefore differs from a key that was not given.
        if (key == "stall") options.stall = v;
        if (key == "unplug") options.unplug = v;
        if (key == "short") options.shortRead = v;
        if (key == "overrun") options.overrun = v;
        if (key == "replug") options.replug = v;
    } else {
        return KeyResult::UnknownKey;
    }
    return KeyResult::Applied;
}

}  // namespace

// For "=ball,noise=2.5" the items are "ball" and "noise=2.5". `error` is written only for a bad
// value; other refusals leave it as passed in, so callers should hand over a fresh one.
std::optional<SimOptions> parseSimOptions(std::string_view text, SimOptionsError* error) {
    SimOptions options;
    if (text.empty()) return options;
    if (text.front() != '=') return std::nullopt;
    const auto items = splitItems(text.substr(1));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string_view item = items[i];
        // The first '=' splits the item, so "noise=1=2" has the value "1=2", which is refused. A
        // first item containing '=' is a key too, and the scene then stays "card".
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            // Only the first item may be the scene.
            if (i != 0 || item.empty()) return std::nullopt;
            options.scene = std::string(item);
            continue;
        }
        const std::string_view key = item.substr(0, equals);
        const std::string_view value = item.substr(equals + 1);
        switch (applyKey(options, key, value)) {
        case KeyResult::Applied:
            break;
        case KeyResult::BadValue:
            if (error) *error = {true, std::string(key), std::string(value)};
            return std::nullopt;
        case KeyResult::UnknownKey:
            return std::nullopt;
        }
    }
    return options;
}

// Written by hand: the keys must match applyKey and the defaults those in SimOptions.
std::string simHelpText() {
    return "  --sim[=SCENE][,KEY=VALUE...]  run on the virtual grabber; SCENE is card (default), ball\n"
           "                                (the card with a moving ball) or an image file (./card for a file\n"
           "                                called card); KEYs:\n"
           "      noise=SIGMA    ADC noise, standard deviation in ADC units (default 0)\n"
           "      eps=PPM        timebase error of the video source in ppm (default 0)\n"
           "      drop=P         probability that a line packet is lost (default 0)\n"
           "      noburst=P      probability that a line reports no burst (default 0)\n"
           "      seed=N         seed of the noise and loss generator (default 1)\n"
           "      field=F        fieldNumber of the first field (default 0)\n"
           "      stall=T        from T seconds of stream time on, no read completes\n"
           "      unplug=T       at T seconds the device is unplugged\n"
           "      replug=D       D seconds (of the clock) after the unplug a fresh device is plugged in;\n"
           "                     with --wait the run goes on\n"
           "      short=T        the read being filled at T seconds completes short\n"
           "      overrun=T      at T seconds the device FIFO overflows as if no read were queued for 0.5 s\n";
}

}  // namespace quorvix
