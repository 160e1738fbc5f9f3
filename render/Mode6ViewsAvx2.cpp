// The view pass compiled for AVX2: eight cells at a time. Only the code in the target region
// (base/TargetRegion.h) is compiled for AVX2, and all of it has internal linkage but the one
// entry point, so that no AVX2 instruction can reach a function the plain path shares. Every
// header the lanes need is therefore included before the region.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <utility>

#include "base/Picture.h"
#include "base/TargetRegion.h"
#include "base/Vectors.h"
#include "render/Mode6Planes.h"
#include "render/Mode6Views.h"

QUORVIX_TARGET_AVX2_BEGIN
// Eight lanes are one AVX2 register; such values pass only between always-inlined functions of
// this file, so the note that they would pass differently in a call does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "render/ViewPassLanes.h"

namespace quorvix {

void composeViewAvx2(const Mode6Planes& planes, std::int32_t viewSelect, Picture& picture) {
    composeViewOn<8>(planes, viewSelect, picture);
}

}  // namespace quorvix

QUORVIX_TARGET_END
