// The adaptive cells' stages of a line compiled for AVX2: 4 blocks at a time. Only the code in the target
// region (base/TargetRegion.h) is compiled for AVX2, and all of it has internal linkage but the
// entry points, so that no AVX2 instruction can reach a function the plain path shares. Every
// header the lanes need is therefore included before the region.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "base/TargetRegion.h"
#include "base/Vectors.h"
#include "render/AdaptiveCells.h"

QUORVIX_TARGET_AVX2_BEGIN

#define QUORVIX_LANES_AVX2 1
#pragma GCC diagnostic ignored "-Wpsabi"

#include "render/AdaptiveCellsLanes.h"

namespace quorvix {

void adaptiveTestLineAvx2(const AdaptiveCells::LineData& data) { testLineLanes<Lanes<4>>(data); }

void adaptiveUpdateLineAvx2(const AdaptiveCells::LineData& data) { updateLineLanes<Lanes<4>>(data); }

}  // namespace quorvix

QUORVIX_TARGET_END
