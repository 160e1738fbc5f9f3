#pragma once
// The renderers of modes 0 to 5: one table row per mode says which fields draw, which four
// stored lines they combine, and how the solved positions land in the picture (whose size is
// the mode's row of kModePictures).
#include <array>
#include <cstdint>

#include "decode/Colour.h"
#include "decode/LineStore.h"
#include "decode/PictureGeometry.h"
#include "decode/SineTable.h"
#include "base/Picture.h"

namespace quorvix {

struct AccumulatingMode {
    std::int32_t referenceBack;  // r = s - referenceBack
    std::int32_t drawMask;       // the field draws when (r AND drawMask) = drawValue
    std::int32_t drawValue;
    // L0..L3 = r + slotOffsets; mode 3 instead moves its group with s (movingGroup).
    std::array<std::int32_t, 4> slotOffsets;
    bool movingGroup;
    std::int32_t sampleSets;  // 1: set 0 only; 2: set 0, then set 1
    std::int32_t passes;      // 1: L0 with partner L2; 2: also L1 with partner L3
    std::int32_t divisor;     // horizontal: column = (hOffset + p) / divisor, truncated
    bool secondRow;           // each pixel also fills the row below
};

inline constexpr std::array<AccumulatingMode, 6> kAccumulatingModes{{
    {12, 4, 0, {0, 8, 4, 12}, false, 1, 1, 1, false},
    {12, 4, 0, {0, 8, 4, 12}, false, 1, 1, 2, false},
    {12, 4, 0, {0, 8, 4, 12}, false, 2, 1, 2, false},
    {7, 0, 0, {0, 0, 0, 0}, true, 2, 1, 2, true},
    {5, 5, 1, {0, 1, 4, 5}, false, 1, 2, 4, true},
    {5, 1, 1, {0, 1, 4, 5}, false, 2, 2, 4, true},
}};

// What the field in slot s does: whether it draws, and the slots of L0..L3 (each wrapped).
struct FieldPlan {
    bool draws = false;
    std::int32_t reference = 0;
    std::array<std::int32_t, 4> slots{};
};
FieldPlan planField(const AccumulatingMode& mode, std::int32_t s);

// Picture column of the position p of a line whose view sample 0 lies at hOffset;
// the division truncates toward zero, so small negative sums still land in column 0.
inline std::int32_t pictureColumn(std::int16_t hOffset, std::int32_t p, std::int32_t divisor) {
    return (static_cast<std::int32_t>(hOffset) + p) / divisor;
}

// The values a drawing line reads besides the stored records, taken once per packet.
struct DrawInputs {
    const SineTable& sine;
    const ImageAdjust& adjust;
    double dfPAL;
    double refBlank;
    std::int32_t secondSetOffset;
};

// Rebuilds picture line `line` from the records (plan.slots[i], line), aligned on copies.
void drawLine(const AccumulatingMode& mode, const FieldPlan& plan, std::int32_t line, const LineStore& store,
              const DrawInputs& inputs, Picture& picture);

}  // namespace quorvix
