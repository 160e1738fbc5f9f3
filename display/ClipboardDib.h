#pragma once
// The picture as the clipboard takes it: a 24-bit bottom-up device-independent bitmap block
// (40-byte header, padded rows from the bottom row up, 3 spare bytes), and the BMP file made from it.
#include <cstdint>
#include <span>
#include <vector>

#include "base/Picture.h"

namespace quorvix {

inline constexpr std::size_t dibHeaderBytes = 40;
inline constexpr std::size_t dibSpareBytes = 3;
inline constexpr std::size_t bmpFileHeaderBytes = 14;

// Row length of a 24-bit bitmap, brought up to a multiple of 4 bytes.
constexpr std::int32_t dibRowBytes(std::int32_t width) { return (24 * width + 31) / 32 * 4; }

std::vector<std::uint8_t> clipboardDib(const Picture& picture);

// "BM" file header (file size, 0, 0, pixel offset 54), then the block without its spare bytes.
std::vector<std::uint8_t> bmpFileFromDib(std::span<const std::uint8_t> dib);

}  // namespace quorvix
