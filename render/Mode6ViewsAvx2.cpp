// The view pass compiled for AVX2: eight cells at a time. Only the code between the target
// pragmas is compiled for AVX2, and all of it has internal linkage but the one entry point, so
// that no AVX2 instruction can reach a function the plain path shares. Every header the lanes
// need is therefore included before the pragmas.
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
#include "render/Mode6Planes.h"
#include "render/Mode6Views.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
// Eight lanes are one AVX2 register; such values pass only between always-inlined functions of
// this file, so the note that they would pass differently in a call does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "render/ViewPassLanes.h"

namespace quorvix {

void composeViewAvx2(const Mode6Planes& planes, std::int32_t viewSelect, Picture& picture) {
    composeViewOn<8>(planes, viewSelect, picture);
}

}  // namespace quorvix

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
