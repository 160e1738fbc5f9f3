#include "render/AccumulatingRenderer.h"

#include <algorithm>

#include "decode/Alignment.h"
#include "decode/PositionSolve.h"

namespace quorvix {

FieldPlan planField(const AccumulatingMode& mode, std::int32_t s) {
    FieldPlan plan;
    plan.reference = LineStore::wrapSlot(s - mode.referenceBack);
    plan.draws = (plan.reference & mode.drawMask) == mode.drawValue;
    std::array<std::int32_t, 4> offsets = mode.slotOffsets;
    if (mode.movingGroup) {
        // The reference walks through a group of two field pairs four slots apart.
        const std::int32_t e = (s & 1) == 0 ? 1 : -1;
        const std::int32_t d = (s & 4) != 0 ? -4 : 4;
        offsets = {0, e, d, d + e};
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) plan.slots[i] = LineStore::wrapSlot(plan.reference + offsets[i]);
    return plan;
}

namespace {

// Position by position, pass 0 before pass 1: with a second row the passes share rows. The
// divisor, the passes and the rows are constants here (the column a shift, not a division),
// and each pass's picture rows are looked up once, null where they lie outside the picture.
template <std::int32_t Divisor, std::size_t Passes, std::size_t Rows>
void placePositions(const FourLines& lines, const SolvedPositions& solved, Picture& picture) {
    std::array<std::array<std::uint32_t*, Rows>, Passes> rows{};
    for (std::size_t pass = 0; pass < Passes; ++pass) {
        for (std::size_t extra = 0; extra < Rows; ++extra) {
            const std::int32_t y = lines[pass]->row + static_cast<std::int32_t>(extra);
            if (y >= 0 && y < picture.height()) rows[pass][extra] = picture.row(y).data();
        }
    }
    const auto width = static_cast<std::uint32_t>(picture.width());
    for (std::int32_t k = 0; k < kSamplesPerLine; ++k) {
        for (std::size_t pass = 0; pass < Passes; ++pass) {
            const auto x = static_cast<std::uint32_t>(pictureColumn(lines[pass]->hOffset, 32 * k, Divisor));
            if (x >= width) continue;  // negative columns too
            const std::uint32_t pixel = solved[pass].pixel[static_cast<std::size_t>(k)];
            for (std::uint32_t* row : rows[pass]) {
                if (row != nullptr) row[x] = pixel;
            }
        }
    }
}

// The placement compiled for each row of the mode table.
void placeFor(const AccumulatingMode& mode, const FourLines& lines, const SolvedPositions& solved, Picture& picture) {
    const bool two = mode.passes == 2;
    switch (mode.divisor * 4 + (two ? 2 : 0) + (mode.secondRow ? 1 : 0)) {
    case 1 * 4: placePositions<1, 1, 1>(lines, solved, picture); break;
    case 2 * 4: placePositions<2, 1, 1>(lines, solved, picture); break;
    case 2 * 4 + 1: placePositions<2, 1, 2>(lines, solved, picture); break;
    case 4 * 4 + 2 + 1: placePositions<4, 2, 2>(lines, solved, picture); break;
    default: break;
    }
}

// Every mode's row takes one of the placements above.
static_assert(std::ranges::all_of(kAccumulatingModes, [](const AccumulatingMode& m) {
    const int key = m.divisor * 4 + (m.passes == 2 ? 2 : 0) + (m.secondRow ? 1 : 0);
    return key == 4 || key == 8 || key == 9 || key == 19;
}));

}  // namespace

void drawLine(const AccumulatingMode& mode, const FieldPlan& plan, std::int32_t line, const LineStore& store,
              const DrawInputs& inputs, Picture& picture) {
    // Pass 0 places L0's line (partner L2), pass 1 L1's line (partner L3).
    AlignedLines aligned({&store.at(plan.slots[0], line), &store.at(plan.slots[1], line),
                          &store.at(plan.slots[2], line), &store.at(plan.slots[3], line)});
    const SolveInputs solve{inputs.sine, colourFactors(inputs.adjust), inputs.dfPAL, inputs.refBlank, false};
    SolvedPositions solved;
    for (std::int32_t set = 0; set < mode.sampleSets; ++set) {
        aligned.align(inputs.secondSetOffset * set, inputs.dfPAL);
        solvePositions(solve, aligned.lines(), static_cast<std::size_t>(mode.passes), solved);
        placeFor(mode, aligned.lines(), solved, picture);
    }
}

}  // namespace quorvix
