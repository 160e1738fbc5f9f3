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
constexpr std::int32_t kLanes = 4;
static_assert(kVisited % kLanes == 0);
typedef std::int32_t Ints4 __attribute__((vector_size(16)));
typedef std::uint16_t Shorts8 __attribute__((vector_size(16)));
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));

std::int32_t visitedColumn(std::int32_t c, std::int32_t j) { return 2 * j + ((c & 1) == 0 ? 1 : 0); }

[[gnu::always_inline]] inline Ints4 load4(const std::int32_t* at) {
    Ints4 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store4(void* at, Ints4 v) { std::memcpy(at, &v, sizeof v); }

// Per colour byte (A * (255 - w) + B * w) / 255 for four pixels, the top byte 0: blendPixels
// in 16-bit lanes, which hold every such sum (at most 255 * 255).
[[gnu::always_inline]] inline Ints4 blendFour(Ints4 a, Ints4 b, Ints4 w) {
    const Bytes16 noBytes{};
    const auto bytesOf = [&](Ints4 pixels, bool high) {
        const Bytes16 bytes = __builtin_bit_cast(Bytes16, pixels);
        return high ? __builtin_bit_cast(Shorts8, __builtin_shufflevector(bytes, noBytes, 8, 16, 9, 17, 10, 18, 11, 19, 12, 20,
                                                                           13, 21, 14, 22, 15, 23))
                    : __builtin_bit_cast(Shorts8, __builtin_shufflevector(bytes, noBytes, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20,
                                                                           5, 21, 6, 22, 7, 23));
    };
    // t / 255 as (t + 1 + (t >> 8)) >> 8, the same for every t up to 255 * 255 and made of
    // operations that every vector unit has.
    const auto mix = [](Shorts8 x, Shorts8 y, Shorts8 weight) {
        const Shorts8 t = x * (255 - weight) + y * weight;
        return (t + 1 + (t >> 8)) >> 8;
    };
    const Ints4 both = w | (w << 16);  // the weight in both halves of each pixel's lane
    const Shorts8 low = mix(bytesOf(a, false), bytesOf(b, false), __builtin_bit_cast(Shorts8, __builtin_shufflevector(both, both, 0, 0, 1, 1)));
    const Shorts8 high = mix(bytesOf(a, true), bytesOf(b, true), __builtin_bit_cast(Shorts8, __builtin_shufflevector(both, both, 2, 2, 3, 3)));
    const Bytes16 blended = __builtin_shufflevector(__builtin_bit_cast(Bytes16, low), __builtin_bit_cast(Bytes16, high), 0, 2,
                                                    4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    return __builtin_bit_cast(Ints4, blended) & 0x00FFFFFF;
}

// The luma change of a row's visited cells with one cell of room at both ends; rows past the
// last count as no change.
struct ChangeRow {
    std::int32_t cells[kVisited + kLanes] = {};
    void load(const Plane<std::int16_t>& lumaChange, std::int32_t c) {
        if (c < kPlaneRows) {
            lumaChange.loadVisited(c, cells + 1);  // read whole: a worker may still be storing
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
    std::int32_t quad[kVisited] = {};
    std::int32_t weight[kVisited];
    planes.quadRgb.loadVisited(c, quad);
    const std::int32_t right = (c & 1) == 0 ? 1 : 0;
    for (std::int32_t j = 0; j < kVisited; j += kLanes) {
        const Ints4 sum = load4(row.at(j)) + load4(row.at(j - 1)) + load4(row.at(j + 1)) + load4(above.at(j + right)) +
                          load4(below.at(j + right));
        const Ints4 w = sum - 300;
        store4(weight + j, w < 0 ? Ints4{} : (w > 255 ? Ints4{} + 255 : w));
    }
    for (const std::int32_t j : {0, kVisited - 1}) {
        weight[j] = motionWeight(planes.lumaChange, visitedColumn(c, j) + kPlaneWidth * c);
    }
    for (std::int32_t j = 0; j < kVisited; j += kLanes) {
        const Ints4 w = load4(weight + j);
        const Ints4 a = load4(quad + j);
        if ((w[0] | w[1] | w[2] | w[3]) == 0) {
            // Where nothing moves the pixel is quadRgb's, and the second plane is not read.
            store4(blended + j, a & 0x00FFFFFF);
            continue;
        }
        std::int32_t other[kLanes] = {};
        second.loadVisited(c, other, j, std::min(kLanes, kVisited - j));
        store4(blended + j, blendFour(a, load4(other), w));
    }
}

// out[2 j] = first[j] and out[2 j + 1] = second[j], for as much of `out` as there is.
void interleave(std::span<std::uint32_t> out, const std::int32_t* first, const std::int32_t* second) {
    const std::size_t whole = out.size() / (2 * kLanes) * (2 * kLanes);
    std::uint32_t* to = out.data();
    for (std::size_t at = 0; at < out.size(); at += 2 * kLanes, first += kLanes, second += kLanes) {
        const Ints4 a = load4(first);
        const Ints4 b = load4(second);
        const Ints4 low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        const Ints4 high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
        if (at < whole) {
            store4(to + at, low);
            store4(to + at + kLanes, high);
        } else {
            // The row's last pixels: fewer than a group's sixteen.
            std::uint32_t last[2 * kLanes];
            store4(last, low);
            store4(last + kLanes, high);
            std::copy(last, last + (out.size() - at), to + at);
        }
    }
}

// Picture row y of the window, at most a plane row wide; empty outside the picture.
std::span<std::uint32_t> windowRow(ImageWindow& window, std::int32_t y) {
    if (y < 0 || y >= window.height()) return {};
    const std::span<std::uint32_t> row = window.pictureRow(y);
    return row.first(std::min<std::size_t>(row.size(), kPlaneWidth));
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
    for (std::int32_t c = 1; c <= lastRow; ++c) {
        rows[(c + 1) % 3].load(planes.lumaChange, c + 1);
        std::int32_t(&now)[kVisited] = blended[c & 1];
        blendRow(planes, second, c, rows[(c - 1) % 3], rows[c % 3], rows[(c + 1) % 3], now);
        if (!pairView) {
            // An even row's column 0 shows no cell.
            const std::span<std::uint32_t> row = windowRow(window, c);
            interleave(row.subspan((c & 1) == 0 && !row.empty() ? 1 : 0), now, now);
        } else if (c == 1) {
            // Row 0 has no visited cells of its own: only row 1's are shown there.
            const std::span<std::uint32_t> row = windowRow(window, 0);
            for (std::size_t x = 0; x < row.size(); x += 2) row[x] = static_cast<std::uint32_t>(now[x / 2]);
        } else {
            // The even columns come from the odd row's cells.
            const std::int32_t(&before)[kVisited] = blended[(c - 1) & 1];
            interleave(windowRow(window, c - 1), (c & 1) != 0 ? now : before, (c & 1) != 0 ? before : now);
        }
    }
}

}  // namespace quorvix
