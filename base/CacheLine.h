#pragma once
// The line size of the processors this runs on (x86-64, aarch64): data that different cores
// write apart from each other is kept on different lines of this size.
#include <cstddef>

namespace quorvix {

inline constexpr std::size_t kCacheLine = 64;

}  // namespace quorvix
