#include "render/Mode6Views.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

namespace quorvix {

std::int32_t selectView(ImageWindow& window, std::int32_t viewSelect) {
    if (window.queryKey(ArrowKey::Left)) viewSelect = kViewFullFrame;
    if (window.queryKey(ArrowKey::Right)) viewSelect = kViewPair;
    return viewSelect;
}

std::int32_t motionWeight(const Plane<std::int16_t>& lumaChange, std::int32_t d) {
    // The neighbours of the last two rows reach past the plane; those count as no change.
    const auto change = [&](std::int32_t i) -> std::int32_t { return i < lumaChange.size() ? lumaChange.load(i) : 0; };
    const std::int32_t sum = change(d) + change(d - 2) + change(d + 2) + change(d - 471) + change(d + 473);
    return std::clamp(sum - 300, 0, 255);
}

std::uint32_t blendPixels(std::uint32_t a, std::uint32_t b, std::int32_t w) {
    std::uint32_t out = 0;
    for (const int shift : {0, 8, 16}) {
        const auto ak = static_cast<std::int32_t>((a >> shift) & 0xFF);
        const auto bk = static_cast<std::int32_t>((b >> shift) & 0xFF);
        out |= static_cast<std::uint32_t>((ak * (255 - w) + bk * w) / 255) << shift;
    }
    return out;
}

namespace {

// The view pass works on the visited cells of a row, packed: visited cell j of plane row c
// is column 2 j + 1 when c is even and 2 j when it is odd. Four cells at a time.
constexpr std::int32_t kVisited = kPlaneWidth / 2;
typedef std::int32_t Ints4 __attribute__((vector_size(16)));
typedef std::uint16_t Shorts8 __attribute__((vector_size(16)));
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));

std::int32_t visitedColumn(std::int32_t c, std::int32_t j) { return 2 * j + ((c & 1) == 0 ? 1 : 0); }

Ints4 load4(const std::int32_t* at) {
    Ints4 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void store4(std::int32_t* at, Ints4 v) { std::memcpy(at, &v, sizeof v); }

// Per colour byte (A * (255 - w) + B * w) / 255 for four pixels, the top byte 0: blendPixels
// in 16-bit lanes, which hold every such sum.
Ints4 blendFour(Ints4 a, Ints4 b, Ints4 w) {
    const Bytes16 noBytes{};
    const Shorts8 weights = __builtin_bit_cast(Shorts8, w);
    const auto bytesOf = [&](Ints4 pixels, bool high) {
        const Bytes16 bytes = __builtin_bit_cast(Bytes16, pixels);
        return high ? __builtin_bit_cast(Shorts8, __builtin_shufflevector(bytes, noBytes, 8, 16, 9, 17, 10, 18, 11, 19, 12, 20,
                                                                           13, 21, 14, 22, 15, 23))
                    : __builtin_bit_cast(Shorts8, __builtin_shufflevector(bytes, noBytes, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20,
                                                                           5, 21, 6, 22, 7, 23));
    };
    const Shorts8 lowWeight = __builtin_shufflevector(weights, weights, 0, 0, 0, 0, 2, 2, 2, 2);
    const Shorts8 highWeight = __builtin_shufflevector(weights, weights, 4, 4, 4, 4, 6, 6, 6, 6);
    const Shorts8 low = (bytesOf(a, false) * (255 - lowWeight) + bytesOf(b, false) * lowWeight) / 255;
    const Shorts8 high = (bytesOf(a, true) * (255 - highWeight) + bytesOf(b, true) * highWeight) / 255;
    const Bytes16 blended = __builtin_shufflevector(__builtin_bit_cast(Bytes16, low), __builtin_bit_cast(Bytes16, high), 0, 2,
                                                    4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    return __builtin_bit_cast(Ints4, blended) & 0x00FFFFFF;
}

// One plane row's visited cells, read whole (a worker may still be storing into the planes).
template <class Cell>
void loadVisited(const Plane<Cell>& plane, std::int32_t c, std::int32_t* to) {
    plane.loadEveryOther(visitedColumn(c, 0) + kPlaneWidth * c, kVisited, to);
}

// The luma change of a row's visited cells with one cell of room at both ends; rows past the
// last count as no change.
struct ChangeRow {
    std::int32_t cells[kVisited + 4] = {};
    void load(const Plane<std::int16_t>& lumaChange, std::int32_t c) {
        if (c < kPlaneRows) {
            loadVisited(lumaChange, c, cells + 1);
        } else {
            std::fill(std::begin(cells), std::end(cells), 0);
        }
    }
    const std::int32_t* at(std::int32_t j) const { return cells + 1 + j; }
};

// The blended pixels of plane row c's visited cells. Inside the row a cell's neighbours are
// visited cells too: two columns left and right, and one column right in the rows above and
// below, which is visited cell j of those rows when c is odd and j + 1 when it is even. The
// first and last cells reach round the row's ends, so they take motionWeight's index
// arithmetic itself.
void blendRow(const Mode6Planes& planes, const Plane<std::uint32_t>& second, std::int32_t c, const ChangeRow& above,
              const ChangeRow& row, const ChangeRow& below, std::int32_t (&blended)[kVisited]) {
    std::int32_t quad[kVisited];
    std::int32_t other[kVisited];
    std::int32_t weight[kVisited];
    loadVisited(planes.quadRgb, c, quad);
    loadVisited(second, c, other);
    const std::int32_t right = (c & 1) == 0 ? 1 : 0;
    for (std::int32_t j = 0; j < kVisited; j += 4) {
        const Ints4 sum = load4(row.at(j)) + load4(row.at(j - 1)) + load4(row.at(j + 1)) + load4(above.at(j + right)) +
                          load4(below.at(j + right));
        const Ints4 w = sum - 300;
        store4(weight + j, w < 0 ? Ints4{} : (w > 255 ? Ints4{} + 255 : w));
    }
    for (const std::int32_t j : {0, kVisited - 1}) {
        weight[j] = motionWeight(planes.lumaChange, visitedColumn(c, j) + kPlaneWidth * c);
    }
    for (std::int32_t j = 0; j < kVisited; j += 4) store4(blended + j, blendFour(load4(quad + j), load4(other + j), load4(weight + j)));
}

// Columns first, first + step, ... of picture row y from `pixels`.
void putRow(ImageWindow& window, std::int32_t y, const std::uint32_t* pixels, std::int32_t first, std::int32_t step) {
    if (y < 0 || y >= window.height()) return;
    const std::span<std::uint32_t> row = window.pictureRow(y);
    const auto width = static_cast<std::int32_t>(std::min<std::size_t>(row.size(), kPlaneWidth));
    if (step == 1) {
        std::copy(pixels + first, pixels + width, row.begin() + first);
    } else {
        for (std::int32_t x = first; x < width; x += step) row[static_cast<std::size_t>(x)] = pixels[x];
    }
}

}  // namespace

void composeView(const Mode6Planes& planes, std::int32_t viewSelect, ImageWindow& window) {
    const bool pairView = viewSelect == kViewPair;
    const Plane<std::uint32_t>& second = pairView ? planes.pairRgb : planes.fullFramePlane;
    // View 8 shows cell rows c and c - 1 as picture row c - 1 (row c's visited cells and row
    // c - 1's, each at its own columns); view 2 shows row c's cells doubled to the right.
    const std::int32_t lastRow = std::min(kPlaneRows - 1, pairView ? window.height() : window.height() - 1);
    ChangeRow rows[3];  // c - 1, c, c + 1
    rows[0].load(planes.lumaChange, 0);
    rows[1].load(planes.lumaChange, 1);
    std::int32_t blended[2][kVisited] = {};  // rows c - 1 and c
    // Two rows' cells side by side, one column past the end for view 2's last cell.
    std::int32_t pixels[kPlaneWidth + 4];
    for (std::int32_t c = 1; c <= lastRow; ++c) {
        ChangeRow& above = rows[(c - 1) % 3];
        ChangeRow& row = rows[c % 3];
        ChangeRow& below = rows[(c + 1) % 3];
        below.load(planes.lumaChange, c + 1);
        std::int32_t(&now)[kVisited] = blended[c & 1];
        blendRow(planes, second, c, above, row, below, now);
        // The even columns come from the odd row's cells; an even row's start one column on.
        const std::int32_t(&odd)[kVisited] = pairView ? blended[(c & 1) != 0 ? c & 1 : (c - 1) & 1] : now;
        const std::int32_t(&even)[kVisited] = pairView ? blended[(c & 1) != 0 ? (c - 1) & 1 : c & 1] : now;
        const std::int32_t shift = !pairView && (c & 1) == 0 ? 1 : 0;
        for (std::int32_t j = 0; j < kVisited; j += 4) {
            const Ints4 a = load4(odd + j);
            const Ints4 b = load4(even + j);
            store4(pixels + shift + 2 * j, __builtin_shufflevector(a, b, 0, 4, 1, 5));
            store4(pixels + shift + 2 * j + 4, __builtin_shufflevector(a, b, 2, 6, 3, 7));
        }
        const auto* shown = reinterpret_cast<const std::uint32_t*>(pixels);
        if (pairView) {
            // Row 0 has no visited cells of its own: only row 1's are shown there.
            putRow(window, c - 1, shown, 0, c == 1 ? 2 : 1);
        } else {
            // An even row's column 0 shows no cell.
            putRow(window, c, shown, shift, 1);
        }
    }
}

}  // namespace quorvix
