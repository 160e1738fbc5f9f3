#pragma once
// Lanes of doubles and 32-bit integers side by side, as the colour solve works on them: the
// compiler's vector extensions (base/Vectors.h), which it maps onto plain registers (1 lane),
// SSE2 or NEON (2 lanes), AVX2 (4 lanes) or AVX-512 (8 lanes) from the same source. Each lane does exactly the IEEE operation the
// scalar code writes, in the order it writes it; -ffp-contract=off keeps products and sums
// apart on every target.
//
// The AVX2 translation unit defines QUORVIX_LANES_AVX2 (and includes <immintrin.h>) to
// have the few steps that AVX2 does in one instruction done so; the AVX-512 one defines
// QUORVIX_LANES_AVX512 as well.
//
// Everything here has internal linkage: the same templates are compiled once for the
// processor every build targets and once more, in their own translation units, for AVX2
// and for AVX-512, and the compilations must never be merged by the linker.
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/Vectors.h"

namespace quorvix {
namespace {

// Two vectors side by side: twice the lanes, every operation done on both halves one after
// the other. The halves' chains of dependent steps then overlap, where one vector alone
// would keep the processor waiting on each step's latency.
template <class V>
struct Twin {
    V low;
    V high;
};

#define QUORVIX_TWIN_OPERATOR(op)                                                                        \
    template <class V>                                                                                   \
    [[gnu::always_inline]] inline auto operator op(const Twin<V>& a, const Twin<V>& b) {                 \
        return Twin<decltype(a.low op b.low)>{a.low op b.low, a.high op b.high};                         \
    }                                                                                                    \
    template <class V, class S, class = std::enable_if_t<std::is_arithmetic_v<S>>>                       \
    [[gnu::always_inline]] inline auto operator op(const Twin<V>& a, S b) {                              \
        return Twin<decltype(a.low op b)>{a.low op b, a.high op b};                                      \
    }                                                                                                    \
    template <class V, class S, class = std::enable_if_t<std::is_arithmetic_v<S>>>                       \
    [[gnu::always_inline]] inline auto operator op(S a, const Twin<V>& b) {                              \
        return Twin<decltype(a op b.low)>{a op b.low, a op b.high};                                      \
    }
QUORVIX_TWIN_OPERATOR(+)
QUORVIX_TWIN_OPERATOR(-)
QUORVIX_TWIN_OPERATOR(*)
QUORVIX_TWIN_OPERATOR(/)
QUORVIX_TWIN_OPERATOR(&)
QUORVIX_TWIN_OPERATOR(|)
QUORVIX_TWIN_OPERATOR(^)
QUORVIX_TWIN_OPERATOR(!=)
QUORVIX_TWIN_OPERATOR(<<)
QUORVIX_TWIN_OPERATOR(>>)
QUORVIX_TWIN_OPERATOR(<)
QUORVIX_TWIN_OPERATOR(>)
QUORVIX_TWIN_OPERATOR(>=)
#undef QUORVIX_TWIN_OPERATOR

template <class V>
[[gnu::always_inline]] inline Twin<V> operator-(const Twin<V>& a) {
    return Twin<V>{-a.low, -a.high};
}

// N lanes of vectors (1, 2, 4 or 8); TwinLanes<N>::Half is the vector a twin is made of.
template <int N>
struct Lanes {
    static constexpr int count = N;
    static constexpr bool twin = false;
    using F64 = Vector<double, N>;
    // what a comparison of F64 gives: GCC's and clang's element types differ
    using Mask = decltype(F64{} < F64{});
    using I32 = Vector<std::int32_t, N>;
};

template <int N>
struct TwinLanes {
    using Half = Lanes<N / 2>;
    static constexpr int count = N;
    static constexpr bool twin = true;
    using F64 = Twin<typename Half::F64>;
    using Mask = Twin<typename Half::Mask>;
    using I32 = Twin<typename Half::I32>;
};

template <class L>
[[gnu::always_inline]] inline typename L::F64 splat(double x) {
    if constexpr (L::twin) {
        return {splat<typename L::Half>(x), splat<typename L::Half>(x)};
    } else {
        typename L::F64 v;
        for (int i = 0; i < L::count; ++i) v[i] = x;
        return v;
    }
}

template <class L>
[[gnu::always_inline]] inline typename L::I32 splatInt(std::int32_t x) {
    if constexpr (L::twin) {
        return {splatInt<typename L::Half>(x), splatInt<typename L::Half>(x)};
    } else {
        typename L::I32 v;
        for (int i = 0; i < L::count; ++i) v[i] = x;
        return v;
    }
}

// first, first + 1, ...
template <class L>
[[gnu::always_inline]] inline typename L::I32 countFrom(std::int32_t first) {
    if constexpr (L::twin) {
        return {countFrom<typename L::Half>(first), countFrom<typename L::Half>(first + L::Half::count)};
    } else {
        typename L::I32 v;
        for (int i = 0; i < L::count; ++i) v[i] = first + i;
        return v;
    }
}

template <class L>
[[gnu::always_inline]] inline typename L::I32 loadInts(const std::int32_t* from) {
    typename L::I32 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

template <class L, class Int>
[[gnu::always_inline]] inline void storeInts(Int* to, const typename L::I32& v) {
    static_assert(sizeof(Int) == 4);
    std::memcpy(to, &v, sizeof v);
}

// table[index] in every lane; the indices lie inside the table.
template <class L>
[[gnu::always_inline]] inline typename L::F64 gather(const double* table, const typename L::I32& index) {
    if constexpr (L::twin) {
        return {gather<typename L::Half>(table, index.low), gather<typename L::Half>(table, index.high)};
    } else {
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
}

template <class L>
struct LanePair {
    typename L::F64 first;
    typename L::F64 second;
};

// table[index][0] and table[index][1] in every lane: one 16-byte load per lane and a
// transpose, where two gathers would fetch each double on its own.
template <class L>
[[gnu::always_inline]] inline LanePair<L> gatherPairs(const std::array<double, 2>* table, const typename L::I32& index) {
    if constexpr (L::twin) {
        const LanePair<typename L::Half> low = gatherPairs<typename L::Half>(table, index.low);
        const LanePair<typename L::Half> high = gatherPairs<typename L::Half>(table, index.high);
        return {{low.first, high.first}, {low.second, high.second}};
    } else if constexpr (L::count == 1) {
        const std::array<double, 2>& entry = table[index[0]];
        return {typename L::F64{entry[0]}, typename L::F64{entry[1]}};
    } else {
        using Two = typename Lanes<2>::F64;
        const auto load = [table](std::int32_t i) {
            Two entry;
            std::memcpy(&entry, table[i].data(), sizeof entry);
            return entry;
        };
        if constexpr (L::count == 2) {
            const Two a = load(index[0]);
            const Two b = load(index[1]);
            return {__builtin_shufflevector(a, b, 0, 2), __builtin_shufflevector(a, b, 1, 3)};
        } else if constexpr (L::count == 4) {
            // Entries 0 and 2 in one register, 1 and 3 in another, then the lanes interleaved.
            const typename L::F64 even = __builtin_shufflevector(load(index[0]), load(index[2]), 0, 1, 2, 3);
            const typename L::F64 odd = __builtin_shufflevector(load(index[1]), load(index[3]), 0, 1, 2, 3);
            return {__builtin_shufflevector(even, odd, 0, 4, 2, 6), __builtin_shufflevector(even, odd, 1, 5, 3, 7)};
        } else {
            static_assert(L::count == 8);
            // The even entries in one register, the odd ones in another, then interleaved.
            using Four = typename Lanes<4>::F64;
            const Four even0 = __builtin_shufflevector(load(index[0]), load(index[2]), 0, 1, 2, 3);
            const Four even1 = __builtin_shufflevector(load(index[4]), load(index[6]), 0, 1, 2, 3);
            const Four odd0 = __builtin_shufflevector(load(index[1]), load(index[3]), 0, 1, 2, 3);
            const Four odd1 = __builtin_shufflevector(load(index[5]), load(index[7]), 0, 1, 2, 3);
            const typename L::F64 even = __builtin_shufflevector(even0, even1, 0, 1, 2, 3, 4, 5, 6, 7);
            const typename L::F64 odd = __builtin_shufflevector(odd0, odd1, 0, 1, 2, 3, 4, 5, 6, 7);
            return {__builtin_shufflevector(even, odd, 0, 8, 2, 10, 4, 12, 6, 14),
                    __builtin_shufflevector(even, odd, 1, 9, 3, 11, 5, 13, 7, 15)};
        }
    }
}

// Where AVX2 has a step in one instruction and the compiler, from the portable form, makes
// several of it (conversions between 4 integers and 4 doubles, selects), the AVX2
// compilation names the instruction.
#if defined(QUORVIX_LANES_AVX2)
template <class L>
constexpr bool kAvx2Lanes = !L::twin && L::count == 4;
#else
template <class L>
constexpr bool kAvx2Lanes = false;
#endif
#if defined(QUORVIX_LANES_AVX512)
template <class L>
constexpr bool kAvx512Lanes = !L::twin && L::count == 8;
#else
template <class L>
constexpr bool kAvx512Lanes = false;
#endif
// The lanes that x86's own vector instructions serve in these compilations.
template <class L>
constexpr bool kX86Lanes = kAvx2Lanes<L> || kAvx512Lanes<L>;

template <class L>
[[gnu::always_inline]] inline typename L::F64 toDouble(const typename L::I32& v) {
    if constexpr (L::twin) {
        return {toDouble<typename L::Half>(v.low), toDouble<typename L::Half>(v.high)};
    } else if constexpr (kAvx2Lanes<L>) {
#if defined(QUORVIX_LANES_AVX2)
        return _mm256_cvtepi32_pd(__builtin_bit_cast(__m128i, v));
#endif
    } else {
        return __builtin_convertvector(v, typename L::F64);
    }
}

// Truncation toward zero; every lane must lie inside the 32-bit range.
template <class L>
[[gnu::always_inline]] inline typename L::I32 truncToInt(const typename L::F64& v) {
    if constexpr (L::twin) {
        return {truncToInt<typename L::Half>(v.low), truncToInt<typename L::Half>(v.high)};
    } else if constexpr (kAvx2Lanes<L>) {
#if defined(QUORVIX_LANES_AVX2)
        return __builtin_bit_cast(typename L::I32, _mm256_cvttpd_epi32(v));
#endif
    } else if constexpr (kAvx512Lanes<L>) {
#if defined(QUORVIX_LANES_AVX512)
        // The zero-masked form with every lane on: the plain one trips GCC 12's uninitialised warning.
        return __builtin_bit_cast(typename L::I32, _mm512_maskz_cvttpd_epi32(0xFF, v));
#endif
    } else {
        return __builtin_convertvector(v, typename L::I32);
    }
}

// x86's max(v, low) and min(v, high), which are `low` and `high` where v is NaN, in one
// instruction each; only the x86 lanes have them (a compilation without them has
// the templates, never instantiated, with their parameters unused). (AVX-512's zero-masked forms with
// every lane on: the plain ones trip GCC 12's uninitialised warning.)
template <class L>
[[gnu::always_inline]] inline typename L::F64 atLeast([[maybe_unused]] const typename L::F64& v, [[maybe_unused]] double low) {
    static_assert(kX86Lanes<L>);
#if defined(QUORVIX_LANES_AVX512)
    if constexpr (kAvx512Lanes<L>) return _mm512_maskz_max_pd(0xFF, v, _mm512_set1_pd(low));
#endif
#if defined(QUORVIX_LANES_AVX2)
    if constexpr (kAvx2Lanes<L>) return _mm256_max_pd(v, _mm256_set1_pd(low));
#endif
}
template <class L>
[[gnu::always_inline]] inline typename L::F64 atMost([[maybe_unused]] const typename L::F64& v, [[maybe_unused]] double high) {
    static_assert(kX86Lanes<L>);
#if defined(QUORVIX_LANES_AVX512)
    if constexpr (kAvx512Lanes<L>) return _mm512_maskz_min_pd(0xFF, v, _mm512_set1_pd(high));
#endif
#if defined(QUORVIX_LANES_AVX2)
    if constexpr (kAvx2Lanes<L>) return _mm256_min_pd(v, _mm256_set1_pd(high));
#endif
}

// A mask of the double lanes (all bits set or none) as a mask of the integer lanes.
template <class L>
[[gnu::always_inline]] inline typename L::I32 intMask(const typename L::Mask& m) {
    if constexpr (L::twin) {
        return {intMask<typename L::Half>(m.low), intMask<typename L::Half>(m.high)};
    } else if constexpr (kAvx2Lanes<L>) {
#if defined(QUORVIX_LANES_AVX2)
        // The low half of each 64-bit lane, which is all bits set or none like the whole.
        const __m256i low = _mm256_permutevar8x32_epi32(__builtin_bit_cast(__m256i, m), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
        return __builtin_bit_cast(typename L::I32, _mm256_castsi256_si128(low));
#endif
    } else {
        return __builtin_convertvector(m, typename L::I32);
    }
}

// A mask of the integer lanes as a mask of the double lanes.
template <class L>
[[gnu::always_inline]] inline typename L::Mask widenMask(const typename L::I32& m) {
    if constexpr (L::twin) {
        return {widenMask<typename L::Half>(m.low), widenMask<typename L::Half>(m.high)};
    } else {
        return __builtin_convertvector(m, typename L::Mask);
    }
}

template <class L>
[[gnu::always_inline]] inline typename L::F64 absolute(const typename L::F64& v) {
    if constexpr (L::twin) {
        return {absolute<typename L::Half>(v.low), absolute<typename L::Half>(v.high)};
    } else {
        return __builtin_bit_cast(typename L::F64, __builtin_bit_cast(typename L::Mask, v) & INT64_MAX);
    }
}

// a where the mask is set, b elsewhere; the masks are all bits set or none per lane.
template <class L>
[[gnu::always_inline]] inline typename L::F64 select(const typename L::Mask& m, const typename L::F64& a,
                                                     const typename L::F64& b) {
    if constexpr (L::twin) {
        return {select<typename L::Half>(m.low, a.low, b.low), select<typename L::Half>(m.high, a.high, b.high)};
    } else if constexpr (kAvx2Lanes<L>) {
#if defined(QUORVIX_LANES_AVX2)
        return _mm256_blendv_pd(b, a, __builtin_bit_cast(__m256d, m));
#endif
    } else {
        return m ? a : b;
    }
}

template <class L>
[[gnu::always_inline]] inline typename L::I32 selectInt(const typename L::I32& m, const typename L::I32& a,
                                                        const typename L::I32& b) {
    if constexpr (L::twin) {
        return {selectInt<typename L::Half>(m.low, a.low, b.low), selectInt<typename L::Half>(m.high, a.high, b.high)};
    } else if constexpr (kAvx2Lanes<L>) {
#if defined(QUORVIX_LANES_AVX2)
        return __builtin_bit_cast(typename L::I32, _mm_blendv_epi8(__builtin_bit_cast(__m128i, b), __builtin_bit_cast(__m128i, a),
                                                                   __builtin_bit_cast(__m128i, m)));
#endif
    } else {
        return m ? a : b;
    }
}

// Truncation toward zero, and INT32_MIN in a lane that no 32-bit integer holds (NaN too).
// x86's conversion gives that value for such a lane itself; elsewhere the lanes are tested.
template <class L>
[[gnu::always_inline]] inline typename L::I32 truncOrMin(const typename L::F64& v) {
    if constexpr (kX86Lanes<L>) {
        return truncToInt<L>(v);
    } else {
        const typename L::Mask inside = (v > -2147483649.0) & (v < 2147483648.0);
        const typename L::I32 whole = truncToInt<L>(select<L>(inside, v, splat<L>(0.0)));
        return selectInt<L>(intMask<L>(inside), whole, splatInt<L>(INT32_MIN));
    }
}

}  // namespace
}  // namespace quorvix
