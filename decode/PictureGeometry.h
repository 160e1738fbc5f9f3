#pragma once
// Where the picture lies in a field: lines 22..309 of both fields carry it, interlaced, so
// that line L of a field of parity p (the field slot AND 1) shows picture row 2L + p - 44 and
// the two fields together fill rows 0..575. The other lines are the vertical interval.
#include <cstdint>

namespace quorvix {

inline constexpr std::int32_t kFirstPictureLine = 22;
inline constexpr std::int32_t kLastPictureLine = 309;
inline constexpr std::int32_t kPictureRows = 2 * (kLastPictureLine - kFirstPictureLine + 1);  // 576

constexpr bool isPictureLine(std::int32_t line) { return line >= kFirstPictureLine && line <= kLastPictureLine; }

// The row of `line` in a field of `parity`; lines outside the picture give rows outside 0..575.
constexpr std::int32_t pictureRow(std::int32_t parity, std::int32_t line) {
    return parity + line * 2 - 2 * kFirstPictureLine;
}

}  // namespace quorvix
