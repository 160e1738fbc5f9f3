#pragma once
// Lanes of doubles and 32-bit integers side by side, for the colour solve: the compiler's
// vector extensions, which it maps onto plain registers (1 lane), SSE2 or NEON (2 lanes)
// or AVX2 (4 lanes) from the same source. Each lane does exactly the IEEE operation the
// scalar code writes, in the order it writes it; -ffp-contract=off keeps products and sums
// apart on every target.
//
// The AVX2 translation unit defines QUORVIX_LANES_AVX2 (and includes <immintrin.h>) to
// have the few steps that AVX2 does in one instruction done so.
//
// Everything here has internal linkage: the same templates are compiled once for the
// processor every build targets and once more, in their own translation unit, for AVX2,
// and the two compilations must never be merged by the linker.
#include <cstdint>
#include <cstring>

namespace quorvix {
namespace {

template <int N>
struct Lanes;

#define QUORVIX_LANES(N)                                                           \
    template <>                                                                    \
    struct Lanes<N> {                                                              \
        static constexpr int count = N;                                            \
        typedef double F64 __attribute__((vector_size(8 * N)));                    \
        typedef std::int64_t Mask __attribute__((vector_size(8 * N)));             \
        typedef std::int32_t I32 __attribute__((vector_size(4 * N)));              \
    };
QUORVIX_LANES(1)
QUORVIX_LANES(2)
QUORVIX_LANES(4)
#undef QUORVIX_LANES

template <class L>
[[gnu::always_inline]] inline typename L::F64 splat(double x) {
    typename L::F64 v;
    for (int i = 0; i < L::count; ++i) v[i] = x;
    return v;
}

template <class L>
[[gnu::always_inline]] inline typename L::I32 splatInt(std::int32_t x) {
    typename L::I32 v;
    for (int i = 0; i < L::count; ++i) v[i] = x;
    return v;
}

// first, first + 1, ...
template <class L>
[[gnu::always_inline]] inline typename L::I32 countFrom(std::int32_t first) {
    typename L::I32 v;
    for (int i = 0; i < L::count; ++i) v[i] = first + i;
    return v;
}

template <class L>
[[gnu::always_inline]] inline typename L::I32 loadInts(const std::int32_t* from) {
    typename L::I32 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

template <class L>
[[gnu::always_inline]] inline void storeInts(std::int32_t* to, typename L::I32 v) {
    std::memcpy(to, &v, sizeof v);
}

template <class L>
[[gnu::always_inline]] inline void storeInts(std::uint32_t* to, typename L::I32 v) {
    std::memcpy(to, &v, sizeof v);
}

// table[index] in every lane; the indices lie inside the table.
template <class L>
[[gnu::always_inline]] inline typename L::F64 gather(const double* table, typename L::I32 index) {
#if defined(QUORVIX_LANES_AVX2)
    if constexpr (L::count == 4) {
        // The masked form with every lane on: the plain one trips GCC 12's uninitialised warning.
        return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, __builtin_bit_cast(__m128i, index),
                                        _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
    }
#endif
    if constexpr (L::count == 4) {
        // Two halves joined: building the lanes through memory would stall on the store.
        const typename Lanes<2>::F64 low{table[index[0]], table[index[1]]};
        const typename Lanes<2>::F64 high{table[index[2]], table[index[3]]};
        return __builtin_shufflevector(low, high, 0, 1, 2, 3);
    } else {
        typename L::F64 v;
        for (int i = 0; i < L::count; ++i) v[i] = table[index[i]];
        return v;
    }
}

template <class L>
[[gnu::always_inline]] inline typename L::F64 toDouble(typename L::I32 v) {
    return __builtin_convertvector(v, typename L::F64);
}

// Truncation toward zero; every lane must lie inside the 32-bit range.
template <class L>
[[gnu::always_inline]] inline typename L::I32 truncToInt(typename L::F64 v) {
    return __builtin_convertvector(v, typename L::I32);
}

// A mask of the double lanes (all bits set or none) as a mask of the integer lanes.
template <class L>
[[gnu::always_inline]] inline typename L::I32 intMask(typename L::Mask m) {
    return __builtin_convertvector(m, typename L::I32);
}

template <class L>
[[gnu::always_inline]] inline typename L::F64 absolute(typename L::F64 v) {
    return __builtin_bit_cast(typename L::F64, __builtin_bit_cast(typename L::Mask, v) & INT64_MAX);
}

template <class L>
[[gnu::always_inline]] inline typename L::F64 select(typename L::Mask m, typename L::F64 a, typename L::F64 b) {
    return m ? a : b;
}

template <class L>
[[gnu::always_inline]] inline typename L::I32 selectInt(typename L::I32 m, typename L::I32 a, typename L::I32 b) {
    return m ? a : b;
}

// A flag that is the same in every lane, as a mask.
template <class L>
[[gnu::always_inline]] inline typename L::Mask allLanes(bool flag) {
    typename L::Mask m;
    for (int i = 0; i < L::count; ++i) m[i] = flag ? -1 : 0;
    return m;
}

}  // namespace
}  // namespace quorvix
