#include "base/LanePath.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "base/TargetRegion.h"

namespace quorvix {

#if defined(QUORVIX_AVX2_PATH)
namespace {

// The instruction sets a compilation's feature string may name, each with its test:
// __builtin_cpu_supports takes a literal name only.
struct CpuFeature {
    std::string_view name;
    bool (*present)();
};
constexpr std::array kCpuFeatures = {
    CpuFeature{"avx2", [] { return __builtin_cpu_supports("avx2") != 0; }},
    CpuFeature{"avx512f", [] { return __builtin_cpu_supports("avx512f") != 0; }},
    CpuFeature{"avx512dq", [] { return __builtin_cpu_supports("avx512dq") != 0; }},
    CpuFeature{"avx512vl", [] { return __builtin_cpu_supports("avx512vl") != 0; }},
    CpuFeature{"avx512bw", [] { return __builtin_cpu_supports("avx512bw") != 0; }},
};

constexpr const CpuFeature* cpuFeature(std::string_view name) {
    for (const CpuFeature& feature : kCpuFeatures) {
        if (feature.name == name) return &feature;
    }
    return nullptr;
}

// Whether `holds` is true of every name of a feature string (names joined by commas).
template <class Holds>
constexpr bool everyFeature(std::string_view features, Holds holds) {
    for (;;) {
        const std::size_t comma = features.find(',');
        if (!holds(features.substr(0, comma))) return false;
        if (comma == std::string_view::npos) return true;
        features.remove_prefix(comma + 1);
    }
}

constexpr bool testable(std::string_view features) {
    return everyFeature(features, [](std::string_view name) { return cpuFeature(name) != nullptr; });
}
static_assert(testable(QUORVIX_AVX2_FEATURES) && testable(QUORVIX_AVX512_FEATURES),
              "every instruction set a compilation is built for is one the processor test asks for");

bool processorHas(std::string_view features) {
    return everyFeature(features, [](std::string_view name) { return cpuFeature(name)->present(); });
}

}  // namespace
#endif

bool avx2PathBuilt() {
#if defined(QUORVIX_AVX2_PATH)
    return true;
#else
    return false;
#endif
}

bool avx512PathBuilt() {
#if defined(QUORVIX_AVX512_PATH)
    return true;
#else
    return false;
#endif
}

// Plain tests of the processor in an ordinary function: an ifunc resolver (what
// target_clones makes) runs while the program is being loaded, before a sanitizer's runtime
// is up, and crashes such builds. The tests also ask whether the system saves the wider
// registers, so a processor whose system does not counts as one without them.
bool lanePathRuns(LanePath path) {
    switch (path) {
    case LanePath::Plain:
        return true;
    case LanePath::Avx2:
#if defined(QUORVIX_AVX2_PATH)
        return processorHas(QUORVIX_AVX2_FEATURES);
#else
        return false;
#endif
    case LanePath::Avx512:
#if defined(QUORVIX_AVX512_PATH)
        return processorHas(QUORVIX_AVX512_FEATURES);
#else
        return false;
#endif
    }
    return false;
}

LanePath lanePathFor(const char* plainPathValue) {
    const bool forced = plainPathValue != nullptr && plainPathValue[0] != '\0' && std::strcmp(plainPathValue, "0") != 0;
    if (forced) return LanePath::Plain;
    for (const LanePath path : {LanePath::Avx512, LanePath::Avx2}) {
        if (lanePathRuns(path)) return path;
    }
    return LanePath::Plain;
}

LanePath chosenLanePath() {
    // Decided once; a constant from then on.
    static const LanePath path = lanePathFor(std::getenv("QUORVIX_PLAIN_PATH"));
    return path;
}

}  // namespace quorvix
