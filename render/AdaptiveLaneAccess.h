#pragma once
// How the adaptive picture's lanes reach their arrays: N doubles or N floats (widened exactly
// to double lanes, and rounded back) from any address, and stores of the lanes a mask selects.
// Included by AdaptiveCellsLanes.h and AdaptiveFrameLanes.h, inside each compilation's region.
#include <cstdint>
#include <cstring>

#include "base/Lanes.h"
#include "base/Vectors.h"

namespace quorvix {
namespace {

template <class L>
[[gnu::always_inline]] inline typename L::F64 loadAt(const double* from) {
    typename L::F64 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

// (The compilers make the portable widening of 8 floats in four steps, not AVX-512's one.)
template <class L>
[[gnu::always_inline]] inline typename L::F64 loadAt(const float* from) {
    if constexpr (kAvx512Lanes<L>) {
#if defined(QUORVIX_LANES_AVX512)
        return _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(from));  // (zero-masked: see truncToInt)
#endif
    } else if constexpr (kAvx2Lanes<L>) {
#if defined(QUORVIX_LANES_AVX2)
        return _mm256_cvtps_pd(_mm_loadu_ps(from));
#endif
    } else {
        Vector<float, L::count> v;
        std::memcpy(&v, from, sizeof v);
        return __builtin_convertvector(v, typename L::F64);
    }
}

template <class L>
[[gnu::always_inline]] inline void storeAt(double* to, const typename L::F64& v) {
    std::memcpy(to, &v, sizeof v);
}

template <class L>
[[gnu::always_inline]] inline void storeAt(float* to, const typename L::F64& v) {
    if constexpr (kAvx512Lanes<L>) {
#if defined(QUORVIX_LANES_AVX512)
        _mm256_storeu_ps(to, _mm512_maskz_cvtpd_ps(0xFF, v));
#endif
    } else if constexpr (kAvx2Lanes<L>) {
#if defined(QUORVIX_LANES_AVX2)
        _mm_storeu_ps(to, _mm256_cvtpd_ps(v));
#endif
    } else {
        const Vector<float, L::count> narrow = __builtin_convertvector(v, Vector<float, L::count>);
        std::memcpy(to, &narrow, sizeof narrow);
    }
}

// The lanes of `v` where the mask is set, the values there already elsewhere.
template <class L, class T>
[[gnu::always_inline]] inline void storeWhere(T* to, const typename L::Mask& m, const typename L::F64& v) {
    storeAt<L>(to, select<L>(m, v, loadAt<L>(to)));
}

// Whether every lane of the mask is set.
template <class L>
[[gnu::always_inline]] inline bool allSet(const typename L::Mask& m) {
    std::int64_t lanes[L::count];
    std::memcpy(lanes, &m, sizeof lanes);
    std::int64_t all = -1;
    for (const std::int64_t lane : lanes) all &= lane;
    return all == -1;
}

// 1 where the mask is set, 0 elsewhere.
template <class L>
[[gnu::always_inline]] inline typename L::F64 oneWhere(const typename L::Mask& m) {
    return select<L>(m, splat<L>(1.0), splat<L>(0.0));
}

// std::max(a, b) and std::min(a, b) lane by lane.
template <class L>
[[gnu::always_inline]] inline typename L::F64 max2(const typename L::F64& a, const typename L::F64& b) {
    return select<L>(a < b, b, a);
}
template <class L>
[[gnu::always_inline]] inline typename L::F64 min2(const typename L::F64& a, const typename L::F64& b) {
    return select<L>(b < a, b, a);
}

// The sum of the lanes (in lane order).
template <class L>
[[gnu::always_inline]] inline double laneSum(const typename L::F64& v) {
    double lanes[L::count];
    std::memcpy(lanes, &v, sizeof lanes);
    double sum = 0.0;
    for (const double lane : lanes) sum += lane;
    return sum;
}

// first, first + 1, ... in double lanes.
template <class L>
[[gnu::always_inline]] inline typename L::F64 indexFrom(std::int32_t first) {
    typename L::F64 v{};
    for (int i = 0; i < L::count; ++i) v[i] = static_cast<double>(first + i);
    return v;
}

}  // namespace
}  // namespace quorvix
