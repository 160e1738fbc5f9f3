#include "render/Mode6Decode.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "base/IntegerArithmetic.h"
#include "decode/Alignment.h"
#include "decode/PictureGeometry.h"
#include "decode/PositionSolve.h"

namespace quorvix {
namespace {

// Both decodes solve four lines the same way: per sample set, align private copies against
// the first, solve every position for both passes, then `place(lines, solved)` stores the set's results (their luma too when `luma` is set).
template <class Place>
void solveFourLines(const Mode6Source& source, const FourLines& stored, double dfPAL, double refBlank, bool luma,
                    Place&& place) {
    const LineDecoder& decoder = source.decoder;
    const SolveInputs solve{decoder.sine, colourFactors(source.adjust), dfPAL, refBlank, luma};
    AlignedLines aligned(stored);
    SolvedPositions solved;
    for (std::int32_t j = 0; j < 2; ++j) {
        aligned.align(decoder.secondSetOffset * j, dfPAL);
        solvePositions(solve, aligned.lines(), 2, solved);
        place(aligned.records(), solved);
    }
}

// The plane column of position k of a line with offset hOffset: (hOffset + 32 k) / 4,
// truncating toward zero.
std::int32_t planeColumn(std::int32_t hOffset, std::size_t k) {
    return (hOffset + 32 * static_cast<std::int32_t>(k)) / 4;
}

// The positions k = first..end - 1 of a line whose columns lie in 0..471: one run, as the
// column grows with k. Column 0 takes hOffset + 32 k down to -3 (truncated toward zero),
// column 471 up to 1887.
struct PlaneRun {
    std::size_t first;
    std::size_t end;
};
PlaneRun planeRun(std::int32_t hOffset) {
    const std::int64_t first = std::max<std::int64_t>(0, -floorDiv(hOffset + 3, 32));
    const std::int64_t end = std::min<std::int64_t>(kSamplesPerLine, floorDiv(4 * kPlaneWidth - 1 - hOffset, 32) + 1);
    // An empty run is 0..0, so that the pair decode's walk over both runs stays within 0..58.
    if (end <= first) return {0, 0};
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(end)};
}

const LineRecord* storedLine(const LineDecoder& decoder, std::int32_t slot, std::int32_t line) {
    return &decoder.store.at(slot, line);
}

}  // namespace

void decodeQuadLine(const Mode6Source& source, Mode6Planes& planes, std::int32_t a, std::int32_t line) {
    if (!quadLineDecodes(a, line)) return;
    const LineDecoder& decoder = source.decoder;
    const FourLines stored{storedLine(decoder, a, line), storedLine(decoder, a + 1, line),
                             storedLine(decoder, a + 4, line), storedLine(decoder, a + 5, line)};
    for (const LineRecord* record : {stored[0], stored[1]}) {
        planes.quadRgb.prefetchRow(record->row);
        planes.quadLuma.prefetchRow(record->row);
        planes.lumaChange.prefetchRow(record->row);
    }
    const double dfPAL = decoder.dfPAL();
    const double refBlank = static_cast<double>(source.live.refBlankNow());
    solveFourLines(source, stored, dfPAL, refBlank, true, [&](const std::array<LineRecord, 4>& lines, const SolvedPositions& solved) {
        // The passes store into rows of their own, so each takes its positions in turn.
        for (std::size_t pass = 0; pass < 2; ++pass) {
            const LineRecord& record = lines[pass];
            std::atomic<std::uint32_t>* const rgb = planes.quadRgb.row(record.row);
            std::atomic<std::int16_t>* const luma = planes.quadLuma.row(record.row);
            std::atomic<std::int16_t>* const lumaChange = planes.lumaChange.row(record.row);
            if (rgb == nullptr || luma == nullptr || lumaChange == nullptr) continue;
            const SolvedPass& out = solved[pass];
            const PlaneRun run = planeRun(record.hOffset);
            for (std::size_t k = run.first; k < run.end; ++k) {
                const std::size_t x = static_cast<std::size_t>(planeColumn(record.hOffset, k));
                const std::int32_t Yi = out.luma[k];
                // |Yi - old| in 32 bits, wrapping rather than overflowing.
                const std::uint32_t diff = static_cast<std::uint32_t>(Yi) -
                                           static_cast<std::uint32_t>(std::int32_t{luma[x].load(std::memory_order_relaxed)});
                const std::uint32_t change = static_cast<std::int32_t>(diff) < 0 ? 0u - diff : diff;
                rgb[x].store(out.pixel[k], std::memory_order_relaxed);
                luma[x].store(static_cast<std::int16_t>(Yi), std::memory_order_relaxed);
                lumaChange[x].store(static_cast<std::int16_t>(change), std::memory_order_relaxed);
            }
        }
    });
}

void decodePairLine(const Mode6Source& source, Mode6Planes& planes, std::int32_t a, std::int32_t line) {
    if (!pairLineDecodes(a, line)) return;
    const LineDecoder& decoder = source.decoder;
    const FourLines stored{storedLine(decoder, a, line + 1), storedLine(decoder, a + 1, line + 1),
                             storedLine(decoder, a, line + 3), storedLine(decoder, a + 1, line + 3)};
    for (const LineRecord* record : {stored[0], stored[1]}) planes.pairRgb.prefetchRow(record->row + 2);
    const double dfPAL = decoder.dfPAL();
    const double refBlank = static_cast<double>(source.live.refBlankNow());
    solveFourLines(source, stored, dfPAL, refBlank, false, [&](const std::array<LineRecord, 4>& lines, const SolvedPositions& solved) {
        // Row + 2: the row of line + 2 of the pass's field, between the two lines read. Pass
        // 1's cell below lies in pass 0's row, so the passes go position by position.
        std::atomic<std::uint32_t>* const row0 = planes.pairRgb.row(lines[0].row + 2);
        std::atomic<std::uint32_t>* const row1 = planes.pairRgb.row(lines[1].row + 2);
        std::atomic<std::uint32_t>* const below1 = planes.pairRgb.row(lines[1].row + 3);
        const PlaneRun run0 = row0 == nullptr ? PlaneRun{0, 0} : planeRun(lines[0].hOffset);
        const PlaneRun run1 = row1 == nullptr ? PlaneRun{0, 0} : planeRun(lines[1].hOffset);
        for (std::size_t k = std::min(run0.first, run1.first); k < std::max(run0.end, run1.end); ++k) {
            if (k >= run0.first && k < run0.end) {
                const auto x = static_cast<std::size_t>(planeColumn(lines[0].hOffset, k));
                row0[x].store(solved[0].pixel[k], std::memory_order_relaxed);
            }
            if (k >= run1.first && k < run1.end) {
                const std::int32_t x = planeColumn(lines[1].hOffset, k);
                const std::uint32_t pixel = solved[1].pixel[k];
                const auto at = static_cast<std::size_t>(x);
                row1[at].store(pixel, std::memory_order_relaxed);
                // Pass 1 also fills two columns to the right, and the cell below and right.
                if (x + 2 < kPlaneWidth) row1[at + 2].store(pixel, std::memory_order_relaxed);
                if (x + 1 < kPlaneWidth && below1 != nullptr) below1[at + 1].store(pixel, std::memory_order_relaxed);
            }
        }
    });
}

}  // namespace quorvix
