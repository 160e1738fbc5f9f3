#pragma once
// The virtual grabber's scene and impairments, as given by --sim[=SCENE][,KEY=VALUE...].
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {

struct SimOptions {
    std::string scene = "card";   // "card", "ball", or an image file
    double noise = 0.0;           // ADC units
    double eps = 0.0;             // timebase error, ppm
    double drop = 0.0;            // probability per line
    double noburst = 0.0;         // probability per line
    std::uint64_t seed = 1;
    std::int32_t firstField = 0;
    std::optional<double> stall, unplug, shortRead, overrun;  // seconds of stream time
    std::optional<double> replug;  // seconds away after the unplug, on the host's clock
};

// Why parseSimOptions refused its text: a bad value of a known key (named with the value), or
// anything else (an unknown key, an empty scene).
struct SimOptionsError {
    bool badValue = false;
    std::string key;
    std::string value;
};

// `text` is what follows "--sim": empty, or "=SCENE,KEY=VALUE...". Nothing on a bad key or value,
// with the reason in `error` when given.
std::optional<SimOptions> parseSimOptions(std::string_view text, SimOptionsError* error = nullptr);
// Lines for --help describing the scenes and keys.
std::string simHelpText();

}  // namespace quorvix
