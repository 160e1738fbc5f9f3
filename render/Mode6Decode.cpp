#include "render/Mode6Decode.h"

#include <array>

#include "decode/Alignment.h"
#include "decode/PictureGeometry.h"
#include "decode/PositionSolve.h"

namespace quorvix {
namespace {

// Both decodes solve four lines the same way: per sample set, align private copies against
// the first, point them at the stored samples, solve every position for both passes, then
// `place(pass, line, p, pixel, luma)` stores each result, position by position.
template <class Place>
void solveFourLines(const Mode6Source& source, const FourLines& stored, double dfPAL, double refBlank, Place&& place) {
    const LineDecoder& decoder = source.decoder;
    const SolveInputs solve{decoder.sine, colourFactors(source.adjust), dfPAL, refBlank};
    std::array<LineRecord, 4> scratch;
    for (std::size_t n = 0; n < scratch.size(); ++n) copyLineHeader(scratch[n], *stored[n]);
    const FourLines lines{&scratch[0], &scratch[1], &scratch[2], &scratch[3]};
    SolvedPositions solved;
    for (std::int32_t j = 0; j < 2; ++j) {
        const std::int32_t offset = decoder.secondSetOffset * j;
        for (LineRecord& line : scratch) alignLine(scratch[0], line, offset, offset, dfPAL);
        for (std::size_t n = 0; n < scratch.size(); ++n) rebaseSamples(scratch[n], *stored[n]);
        solvePositions(solve, lines, 2, solved);
        for (std::size_t k = 0; k < static_cast<std::size_t>(kSamplesPerLine); ++k) {
            const auto p = static_cast<std::int32_t>(32 * k);
            for (std::size_t pass = 0; pass < 2; ++pass) place(pass, scratch[pass], p, solved[pass].pixel[k], solved[pass].luma[k]);
        }
    }
}

// The plane column of position p of an aligned line, or -1 when it lies outside 0..471.
std::int32_t planeColumn(const LineRecord& line, std::int32_t p) {
    const std::int32_t x = (line.hOffset + p) / 4;
    return x >= 0 && x < kPlaneWidth ? x : -1;
}

// A plane cell index, or -1 for a row outside the plane (only a stale or foreign record
// could carry one).
std::int32_t planeCell(std::int32_t x, std::int32_t row) {
    return row >= 0 && row < kPlaneRows ? x + kPlaneWidth * row : -1;
}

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
    solveFourLines(source, stored, dfPAL, refBlank,
                   [&](std::size_t, const LineRecord& record, std::int32_t p, std::uint32_t pixel, std::int32_t Yi) {
                       const std::int32_t x = planeColumn(record, p);
                       if (x < 0) return;
                       const std::int32_t i = planeCell(x, record.row);
                       if (i < 0) return;
                       // |Yi - old| in 32 bits, wrapping rather than overflowing.
                       const std::uint32_t diff = static_cast<std::uint32_t>(Yi) -
                                                  static_cast<std::uint32_t>(std::int32_t{planes.quadLuma.load(i)});
                       const std::uint32_t change = static_cast<std::int32_t>(diff) < 0 ? 0u - diff : diff;
                       planes.quadRgb.store(i, pixel);
                       planes.quadLuma.store(i, static_cast<std::int16_t>(Yi));
                       planes.lumaChange.store(i, static_cast<std::int16_t>(change));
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
    solveFourLines(source, stored, dfPAL, refBlank,
                   [&](std::size_t pass, const LineRecord& record, std::int32_t p, std::uint32_t pixel, std::int32_t) {
                       const std::int32_t x = planeColumn(record, p);
                       if (x < 0) return;
                       // Row + 2: the row of line + 2 of the pass's field, between the two lines read.
                       const std::int32_t i = planeCell(x, record.row + 2);
                       if (i < 0) return;
                       planes.pairRgb.store(i, pixel);
                       if (pass != 1) return;
                       // Pass 1 also fills two columns to the right, and the cell below and right.
                       if (x + 2 < kPlaneWidth) planes.pairRgb.store(i + 2, pixel);
                       if (x + 1 < kPlaneWidth && i + kPlaneWidth + 1 < planes.pairRgb.size()) {
                           planes.pairRgb.store(i + kPlaneWidth + 1, pixel);
                       }
                   });
}

}  // namespace quorvix
