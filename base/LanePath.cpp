#include "base/LanePath.h"

#include <cstdlib>
#include <cstring>

namespace quorvix {

bool avx2PathBuilt() {
#if defined(QUORVIX_AVX2_PATH)
    return true;
#else
    return false;
#endif
}

bool lanePathRuns(LanePath path) {
    if (path == LanePath::Plain) return true;
#if defined(QUORVIX_AVX2_PATH)
    // A plain test of the processor in an ordinary function: an ifunc resolver (what
    // target_clones makes) runs while the program is being loaded, before a sanitizer's
    // runtime is up, and crashes such builds.
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

LanePath lanePathFor(const char* plainPathValue) {
    const bool forced = plainPathValue != nullptr && plainPathValue[0] != '\0' && std::strcmp(plainPathValue, "0") != 0;
    return !forced && lanePathRuns(LanePath::Avx2) ? LanePath::Avx2 : LanePath::Plain;
}

LanePath chosenLanePath() {
    // Decided once; a constant from then on.
    static const LanePath path = lanePathFor(std::getenv("QUORVIX_PLAIN_PATH"));
    return path;
}

}  // namespace quorvix
