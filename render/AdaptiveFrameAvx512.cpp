// The adaptive frame's stages compiled for AVX-512: 8 blocks at a time. Only the code in the target
// region (base/TargetRegion.h) is compiled for AVX-512, and all of it has internal linkage but the
// entry points, so that no AVX-512 instruction can reach a function the plain path shares. Every
// header the lanes need is therefore included before the region.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include <immintrin.h>

#include "base/TargetRegion.h"
#include "base/Vectors.h"
#include "decode/Colour.h"
#include "render/AdaptiveFrame.h"

QUORVIX_TARGET_AVX512_BEGIN
#define QUORVIX_LANES_AVX512 1
#define QUORVIX_LANES_AVX2 1
#pragma GCC diagnostic ignored "-Wpsabi"

#include "render/AdaptiveFrameLanes.h"

namespace quorvix {

void adaptiveCellRowAvx512(const AdaptiveFrame::CellRowData& data, std::int32_t row) { cellRowLanes<Lanes<8>>(data, row); }

void adaptiveMotionRowAvx512(const AdaptiveFrame::CellRowData& data, std::int32_t row) { motionRowLanes<Lanes<8>>(data, row); }

void adaptivePixelRowAvx512(const AdaptiveFrame::PixelRowData& data, std::span<std::uint32_t> out, std::int32_t y) {
    pixelRowLanes<Lanes<8>>(data, out, y);
}

}  // namespace quorvix

QUORVIX_TARGET_END
