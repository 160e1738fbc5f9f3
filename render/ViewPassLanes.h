#pragma once
// The view pass on lanes of N visited cells (N = 4 for the plain compilation, 8 for AVX2),
// each lane doing what motionWeight and blendPixels do for its cell, and the cells placed in
// the picture as composeView's order would leave them. Included by Mode6Views.cpp and
// Mode6ViewsAvx2.cpp, which compile it for their processors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <utility>

#include "base/Picture.h"
#include "base/Vectors.h"
#include "render/Mode6Planes.h"
#include "render/Mode6Views.h"

namespace quorvix {
namespace {

// The visited cells of a row (visitedColumn), packed. Rows of them are kept with spare cells
// up to a multiple of eight lanes; those give pixels that are never shown.
constexpr std::int32_t kVisited = kPlaneWidth / 2;
constexpr std::int32_t kPadded = (kVisited + 7) / 8 * 8;

template <int N>
struct ViewLanes {
    static_assert(kPadded % N == 0);
    // N pixels' worth of lanes, seen as 32-bit pixels, 16-bit channels, bytes and 64-bit words.
    using Ints = Vector<std::int32_t, N>;
    using Shorts = Vector<std::uint16_t, 2 * N>;
    using Bytes = Vector<std::uint8_t, 4 * N>;
    using Words = Vector<std::uint64_t, N / 2>;

    [[gnu::always_inline]] static Ints load(const std::int32_t* at) {
        Ints v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static void store(void* at, Ints v) { std::memcpy(at, &v, sizeof v); }

    [[gnu::always_inline]] static bool anyNonZero(Ints v) {
        const Words words = __builtin_bit_cast(Words, v);
        std::uint64_t any = 0;
        for (int k = 0; k < N / 2; ++k) any |= words[k];
        return any != 0;
    }

    // The bytes of pixels 0 .. N/2 - 1 (or N/2 .. N - 1) widened to 16 bits.
    template <bool High, std::size_t... K>
    [[gnu::always_inline]] static Shorts widen(Ints pixels, std::index_sequence<K...>) {
        const Bytes bytes = __builtin_bit_cast(Bytes, pixels);
        constexpr int kFirst = High ? 2 * N : 0;
        // Output byte k: source byte k / 2 of the half, or the zero byte beside it: an
        // interleave with zero, which every vector unit does in one instruction.
        return __builtin_bit_cast(Shorts, __builtin_shufflevector(bytes, Bytes{}, (kFirst + K / 2 + (K % 2 == 0 ? 0 : 4 * N))...));
    }
    // Each pixel's lane value in the two 16-bit halves of two lanes: pixel p's weight for all
    // four of its bytes.
    template <bool High, std::size_t... K>
    [[gnu::always_inline]] static Shorts spread(Ints both, std::index_sequence<K...>) {
        constexpr int kFirst = High ? N / 2 : 0;
        return __builtin_bit_cast(Shorts, __builtin_shufflevector(both, both, (kFirst + K / 2)...));
    }
    // The low byte of every 16-bit lane of `low` then of `high`.
    template <std::size_t... K>
    [[gnu::always_inline]] static Ints narrow(Shorts low, Shorts high, std::index_sequence<K...>) {
        return __builtin_bit_cast(Ints, __builtin_shufflevector(__builtin_bit_cast(Bytes, low), __builtin_bit_cast(Bytes, high),
                                                                (2 * K)...));
    }

    // Per colour byte (A * (255 - w) + B * w) / 255, the top byte 0: blendPixels in 16-bit
    // lanes, which hold every such sum (at most 255 * 255).
    [[gnu::always_inline]] static Ints blend(Ints a, Ints b, Ints w) {
        const auto bytes = std::make_index_sequence<4 * N>{};
        const auto lanes = std::make_index_sequence<N>{};
        // t / 255 as (t + 1 + (t >> 8)) >> 8: the same for every t up to 255 * 255, and made of
        // operations every vector unit has (a division the compiler would do lane by lane).
        const auto mix = [](Shorts x, Shorts y, Shorts weight) {
            const Shorts t = x * (255 - weight) + y * weight;
            return (t + 1 + (t >> 8)) >> 8;
        };
        const Ints both = w | (w << 16);
        const Shorts low = mix(widen<false>(a, bytes), widen<false>(b, bytes), spread<false>(both, lanes));
        const Shorts high = mix(widen<true>(a, bytes), widen<true>(b, bytes), spread<true>(both, lanes));
        return narrow(low, high, bytes) & 0x00FFFFFF;
    }

    // out[2 j] = first[j] and out[2 j + 1] = second[j], for as much of `out` as there is.
    template <std::size_t... K>
    static void interleave(std::span<std::uint32_t> out, const std::int32_t* first, const std::int32_t* second,
                           std::index_sequence<K...>) {
        const std::size_t whole = out.size() / (2 * N) * (2 * N);
        std::uint32_t* to = out.data();
        for (std::size_t at = 0; at < out.size(); at += 2 * N, first += N, second += N) {
            const Ints a = load(first);
            const Ints b = load(second);
            const Ints low = __builtin_shufflevector(a, b, (K % 2 == 0 ? K / 2 : N + K / 2)...);
            const Ints high = __builtin_shufflevector(a, b, (K % 2 == 0 ? N / 2 + K / 2 : N + N / 2 + K / 2)...);
            if (at < whole) {
                store(to + at, low);
                store(to + at + N, high);
            } else {
                // The row's last pixels: fewer than a group's.
                std::uint32_t last[2 * N];
                store(last, low);
                store(last + N, high);
                std::copy(last, last + (out.size() - at), to + at);
            }
        }
    }
    static void interleave(std::span<std::uint32_t> out, const std::int32_t* first, const std::int32_t* second) {
        interleave(out, first, second, std::make_index_sequence<N>{});
    }

    // Visited cells j .. j + N - 1 of plane row c, each read whole, put together in registers
    // (built in memory, the group would wait for the stores to reach its load); spare cells
    // past the row's last are 0.
    template <std::size_t... K>
    [[gnu::always_inline]] static Ints visitedCells(const Plane<std::uint32_t>& plane, std::int32_t c, std::int32_t j,
                                                    std::index_sequence<K...>) {
        const std::int32_t first = visitedColumn(c, j) + kPlaneWidth * c;
        if (j + N <= kVisited) return Ints{static_cast<std::int32_t>(plane.load(first + 2 * static_cast<std::int32_t>(K)))...};
        return Ints{(j + static_cast<std::int32_t>(K) < kVisited ? static_cast<std::int32_t>(plane.load(first + 2 * static_cast<std::int32_t>(K))) : 0)...};
    }

    // The luma change of a row's visited cells with room for a group at both ends; rows past
    // the last count as no change.
    struct ChangeRow {
        std::int32_t cells[kPadded + 2 * N] = {};
        void load(const Plane<std::int16_t>& lumaChange, std::int32_t c) {
            if (c < kPlaneRows) {
                lumaChange.loadVisited(c, cells + N);  // read whole: a worker may still be storing
            } else {
                std::fill(std::begin(cells), std::end(cells), 0);
            }
        }
        const std::int32_t* at(std::int32_t j) const { return cells + N + j; }
    };

    // The blended pixels of plane row c's visited cells, a group at a time. Inside the row a
    // cell's neighbours are visited cells too: two columns left and right, and one column
    // right in the rows above and below, which is visited cell j of those rows when c is odd
    // and j + 1 when it is even. The first and last cells reach round the row's ends, so they
    // take motionWeight's index arithmetic itself.
    static void blendRow(const Mode6Planes& planes, const Plane<std::uint32_t>& second, std::int32_t c,
                         const ChangeRow& above, const ChangeRow& row, const ChangeRow& below,
                         std::int32_t (&blended)[kPadded]) {
        const std::int32_t right = (c & 1) == 0 ? 1 : 0;
        const auto lanes = std::make_index_sequence<N>{};
        for (std::int32_t j = 0; j < kPadded; j += N) {
            const Ints sum = load(row.at(j)) + load(row.at(j - 1)) + load(row.at(j + 1)) + load(above.at(j + right)) +
                             load(below.at(j + right));
            Ints w = sum - 300;
            w = w < 0 ? Ints{} : (w > 255 ? Ints{} + 255 : w);
            if (j == 0) w[0] = motionWeight(planes.lumaChange, visitedColumn(c, 0) + kPlaneWidth * c);
            if (j + N >= kVisited && j < kVisited) {
                w[kVisited - 1 - j] = motionWeight(planes.lumaChange, visitedColumn(c, kVisited - 1) + kPlaneWidth * c);
            }
            const Ints a = visitedCells(planes.quadRgb, c, j, lanes);
            // Where nothing moves the pixel is quadRgb's, and the second plane is not read.
            store(blended + j, anyNonZero(w) ? blend(a, visitedCells(second, c, j, lanes), w) : a & 0x00FFFFFF);
        }
    }
};

// Picture row y, at most a plane row wide; empty outside the picture.
inline std::span<std::uint32_t> pictureRow(Picture& picture, std::int32_t y) {
    if (y < 0 || y >= picture.height()) return {};
    const std::span<std::uint32_t> row = picture.row(y);
    return row.first(std::min<std::size_t>(row.size(), kPlaneWidth));
}

template <int N>
void composeViewOn(const Mode6Planes& planes, std::int32_t viewSelect, Picture& picture) {
    using Lanes = ViewLanes<N>;
    const bool pairView = viewSelect == kViewPair;
    const Plane<std::uint32_t>& second = pairView ? planes.pairRgb : planes.fullFramePlane;
    // View 8 shows cell rows c and c - 1 as picture row c - 1 (row c's visited cells and row
    // c - 1's, each at its own columns); view 2 shows row c's cells doubled to the right.
    const std::int32_t lastRow = std::min(kPlaneRows - 1, pairView ? picture.height() : picture.height() - 1);
    typename Lanes::ChangeRow rows[3];  // c - 1, c, c + 1
    rows[0].load(planes.lumaChange, 0);
    rows[1].load(planes.lumaChange, 1);
    std::int32_t blended[2][kPadded] = {};  // rows c - 1 and c
    for (std::int32_t c = 1; c <= lastRow; ++c) {
        rows[(c + 1) % 3].load(planes.lumaChange, c + 1);
        std::int32_t(&now)[kPadded] = blended[c & 1];
        Lanes::blendRow(planes, second, c, rows[(c - 1) % 3], rows[c % 3], rows[(c + 1) % 3], now);
        if (!pairView) {
            // An even row's column 0 shows no cell.
            const std::span<std::uint32_t> row = pictureRow(picture, c);
            Lanes::interleave(row.subspan((c & 1) == 0 && !row.empty() ? 1 : 0), now, now);
        } else if (c == 1) {
            // Row 0 has no visited cells of its own: only row 1's are shown there.
            const std::span<std::uint32_t> row = pictureRow(picture, 0);
            for (std::size_t x = 0; x < row.size(); x += 2) row[x] = static_cast<std::uint32_t>(now[x / 2]);
        } else {
            // The even columns come from the odd row's cells.
            const std::int32_t(&before)[kPadded] = blended[(c - 1) & 1];
            Lanes::interleave(pictureRow(picture, c - 1), (c & 1) != 0 ? now : before, (c & 1) != 0 ? before : now);
        }
    }
}

}  // namespace
}  // namespace quorvix
