#include "base/LanePath.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace quorvix {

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
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    case LanePath::Avx512:
#if defined(QUORVIX_AVX512_PATH)
        // The instruction sets that compilation is built for (PositionSolveAvx512.cpp).
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512bw");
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
