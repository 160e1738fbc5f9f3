#pragma once
// Integer steps with the rounding and wrap the behaviour fixes: division that floors (the
// device model's floor and mod, negative fields included), and two's-complement results of
// a fixed width that wrap instead of overflowing, computed in unsigned arithmetic so that
// no step is undefined.
#include <cstdint>

namespace quorvix {

// floor(a / b), for b != 0 (and not INT64_MIN / -1, which has no result).
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// a - b floor(a / b), for b != 0: it has the sign of b (0 <= result < b for b > 0).
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
    const std::int64_t rest = a % b;
    return rest != 0 && (rest < 0) != (b < 0) ? rest + b : rest;
}

// The low 32 or 16 bits of v, as a signed value.
constexpr std::int32_t wrapToInt32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
constexpr std::int16_t wrapToInt16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// a + b, a - b and a * b modulo 2^32.
constexpr std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrappingSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrappingMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace quorvix
