// The lane helpers compiled for AVX2, as the colour solve's AVX2 compilation has them.
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "base/TargetRegion.h"
#include "base/Vectors.h"

QUORVIX_TARGET_AVX2_BEGIN
#define QUORVIX_LANES_AVX2 1

#include "tests/base/LaneChecks.h"

namespace quorvix::test {

LaneResults avx2FourLanes(const LaneInputs& in) { return laneResultsOn<Lanes<4>>(in); }

}  // namespace quorvix::test

QUORVIX_TARGET_END
