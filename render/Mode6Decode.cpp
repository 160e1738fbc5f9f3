#include "render/Mode6Decode.h"

#include <array>

#include "decode/Alignment.h"
#include "decode/PictureGeometry.h"
#include "decode/PositionSolve.h"

namespace quorvix {
namespace {

// Both decodes solve four lines the same way: per sample set, align private copies against
// the first, point them at the stored samples, solve every position for both passes, then
// `place(lines, solved)` stores the set's results (their luma too when `luma` is set).
template <class Place>
void solveFourLines(const Mode6Source& source, const FourLines& stored, double dfPAL, double refBlank, bool luma,
                    Place&& place) {
    const LineDecoder& decoder = source.decoder;
    const SolveInputs solve{decoder.sine, colourFactors(source.adjust), dfPAL, refBlank, luma};
    std::array<LineRecord, 4> scratch;
    for (std::size_t n = 0; n < scratch.size(); ++n) copyLineHeader(scratch[n], *stored[n]);
    const FourLines lines{&scratch[0], &scratch[1], &scratch[2], &scratch[3]};
    SolvedPositions solved;
    for (std::int32_t j = 0; j < 2; ++j) {
        const std::int32_t offset = decoder.secondSetOffset * j;
        for (LineRecord& line : scratch) alignLine(scratch[0], line, offset, offset, dfPAL);
        for (std::size_t n = 0; n < scratch.size(); ++n) rebaseSamples(scratch[n], *stored[n]);
        solvePositions(solve, lines, 2, solved);
        place(scratch, solved);
    }
}

// The plane column of position p of an aligned line, or -1 when it lies outside 0..471.
std::int32_t planeColumn(const LineRecord& line, std::int32_t p) {
    const std::int32_t x = (line.hOffset + p) / 4;
    return x >= 0 && x < kPlaneWidth ? x : -1;
}

// The first cell of a plane row, or -1 for a row outside the plane (only a stale or foreign
// record could carry one).
std::int32_t planeRowStart(std::int32_t row) { return row >= 0 && row < kPlaneRows ? kPlaneWidth * row : -1; }

// The pair decode's last line: it reads lines L + 1 and L + 3, up to 308.
constexpr std::int32_t kLastPairLine = 305;

const LineRecord* storedLine(const LineDecoder& decoder, std::int32_t slot, std::int32_t line) {
    return &decoder.store.at(slot & 0x1FF, line);
}

}  // namespace

void decodeQuadLine(const Mode6Source& source, Mode6Planes& planes, std::int32_t a, std::int32_t line) {
    if (!isPictureLine(line) || (a & 1) == 0) return;
    const LineDecoder& decoder = source.decoder;
    if (!decoder.store.allocated()) return;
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
            const std::int32_t start = planeRowStart(record.row);
            if (start < 0) continue;
            for (std::size_t k = 0; k < static_cast<std::size_t>(kSamplesPerLine); ++k) {
                const std::int32_t x = planeColumn(record, static_cast<std::int32_t>(32 * k));
                if (x < 0) continue;
                const std::int32_t i = start + x;
                const std::int32_t Yi = solved[pass].luma[k];
                // |Yi - old| in 32 bits, wrapping rather than overflowing.
                const std::uint32_t diff = static_cast<std::uint32_t>(Yi) -
                                           static_cast<std::uint32_t>(std::int32_t{planes.quadLuma.load(i)});
                const std::uint32_t change = static_cast<std::int32_t>(diff) < 0 ? 0u - diff : diff;
                planes.quadRgb.store(i, solved[pass].pixel[k]);
                planes.quadLuma.store(i, static_cast<std::int16_t>(Yi));
                planes.lumaChange.store(i, static_cast<std::int16_t>(change));
            }
        }
    });
}

void decodePairLine(const Mode6Source& source, Mode6Planes& planes, std::int32_t a, std::int32_t line) {
    if (line < kFirstPictureLine || line > kLastPairLine || (a & 1) == 0) return;
    const LineDecoder& decoder = source.decoder;
    if (!decoder.store.allocated()) return;
    const FourLines stored{storedLine(decoder, a, line + 1), storedLine(decoder, a + 1, line + 1),
                             storedLine(decoder, a, line + 3), storedLine(decoder, a + 1, line + 3)};
    for (const LineRecord* record : {stored[0], stored[1]}) planes.pairRgb.prefetchRow(record->row + 2);
    const double dfPAL = decoder.dfPAL();
    const double refBlank = static_cast<double>(source.live.refBlankNow());
    solveFourLines(source, stored, dfPAL, refBlank, false, [&](const std::array<LineRecord, 4>& lines, const SolvedPositions& solved) {
        // Row + 2: the row of line + 2 of the pass's field, between the two lines read. Pass
        // 1's cell below lies in pass 0's row, so the passes go position by position.
        const std::array<std::int32_t, 2> start{planeRowStart(lines[0].row + 2), planeRowStart(lines[1].row + 2)};
        for (std::size_t k = 0; k < static_cast<std::size_t>(kSamplesPerLine); ++k) {
            for (std::size_t pass = 0; pass < 2; ++pass) {
                const std::int32_t x = planeColumn(lines[pass], static_cast<std::int32_t>(32 * k));
                if (x < 0 || start[pass] < 0) continue;
                const std::int32_t i = start[pass] + x;
                const std::uint32_t pixel = solved[pass].pixel[k];
                planes.pairRgb.store(i, pixel);
                if (pass != 1) continue;
                // Pass 1 also fills two columns to the right, and the cell below and right.
                if (x + 2 < kPlaneWidth) planes.pairRgb.store(i + 2, pixel);
                if (x + 1 < kPlaneWidth && i + kPlaneWidth + 1 < planes.pairRgb.size()) {
                    planes.pairRgb.store(i + kPlaneWidth + 1, pixel);
                }
            }
        }
    });
}

}  // namespace quorvix
