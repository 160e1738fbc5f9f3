// The lane helpers compiled for AVX-512, as the colour solve's AVX-512 compilation has them:
// its eight lanes, and the four that keep the AVX2 steps.
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "base/TargetRegion.h"
#include "base/Vectors.h"

QUORVIX_TARGET_AVX512_BEGIN
#define QUORVIX_LANES_AVX2 1
#define QUORVIX_LANES_AVX512 1

#include "tests/base/LaneChecks.h"

namespace quorvix::test {

LaneResults avx512EightLanes(const LaneInputs& in) { return laneResultsOn<Lanes<8>>(in); }
LaneResults avx512FourLanes(const LaneInputs& in) { return laneResultsOn<Lanes<4>>(in); }

}  // namespace quorvix::test

QUORVIX_TARGET_END
