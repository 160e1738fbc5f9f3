#include "render/AccumulatingRenderer.h"

#include <algorithm>

#include "decode/Alignment.h"
#include "decode/PositionSolve.h"

namespace quorvix {

FieldPlan planField(const AccumulatingMode& mode, std::int32_t s) {
    FieldPlan plan;
    plan.reference = (s - mode.referenceBack) & 0x1FF;
    plan.draws = (plan.reference & mode.drawMask) == mode.drawValue;
    std::array<std::int32_t, 4> offsets = mode.slotOffsets;
    if (mode.movingGroup) {
        // The reference walks through a group of two field pairs four slots apart.
        const std::int32_t e = (s & 1) == 0 ? 1 : -1;
        const std::int32_t d = (s & 4) != 0 ? -4 : 4;
        offsets = {0, e, d, d + e};
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) plan.slots[i] = (plan.reference + offsets[i]) & 0x1FF;
    return plan;
}

namespace {

static_assert(std::ranges::all_of(kAccumulatingModes,
                                  [](const AccumulatingMode& m) { return m.divisor == 1 || m.divisor == 2 || m.divisor == 4; }));

// Position by position, pass 0 before pass 1: with a second row the passes share rows. The
// divisor is a constant here, so the column costs a shift instead of a division.
template <std::int32_t Divisor>
void placePositions(const AccumulatingMode& mode, const FourLines& lines, const SolvedPositions& solved,
                    ImageWindow& window) {
    const auto passes = static_cast<std::size_t>(mode.passes);
    for (std::int32_t k = 0; k < kSamplesPerLine; ++k) {
        const std::int32_t p = 32 * k;
        for (std::size_t pass = 0; pass < passes; ++pass) {
            const LineRecord& record = *lines[pass];
            const std::uint32_t pixel = solved[pass].pixel[static_cast<std::size_t>(k)];
            const std::int32_t x = pictureColumn(record.hOffset, p, Divisor);
            window.putPixel(x, record.row, pixel);
            if (mode.secondRow) window.putPixel(x, record.row + 1, pixel);
        }
    }
}

}  // namespace

void drawLine(const AccumulatingMode& mode, const FieldPlan& plan, std::int32_t line, LineStore& store,
              const DrawInputs& inputs, ImageWindow& window) {
    LineRecord& l0 = store.at(plan.slots[0], line);
    LineRecord& l1 = store.at(plan.slots[1], line);
    LineRecord& l2 = store.at(plan.slots[2], line);
    LineRecord& l3 = store.at(plan.slots[3], line);
    // Pass 0 places L0's line (partner L2), pass 1 L1's line (partner L3).
    const FourLines lines{&l0, &l1, &l2, &l3};

    const SolveInputs solve{inputs.sine, colourFactors(inputs.adjust), inputs.dfPAL, inputs.refBlank};
    SolvedPositions solved;
    for (std::int32_t set = 0; set < mode.sampleSets; ++set) {
        const std::int32_t offset = inputs.secondSetOffset * set;
        alignLine(l0, l0, offset, offset, inputs.dfPAL);
        alignLine(l0, l1, offset, offset, inputs.dfPAL);
        alignLine(l0, l2, offset, offset, inputs.dfPAL);
        alignLine(l0, l3, offset, offset, inputs.dfPAL);

        solvePositions(solve, lines, static_cast<std::size_t>(mode.passes), solved);
        switch (mode.divisor) {
        case 1: placePositions<1>(mode, lines, solved, window); break;
        case 2: placePositions<2>(mode, lines, solved, window); break;
        default: placePositions<4>(mode, lines, solved, window); break;
        }
    }
}

}  // namespace quorvix
