#pragma once
// Small vectors of the compiler's vector extensions: N elements side by side, which the
// compiler maps onto whatever vector unit it targets (plain registers, SSE2, NEON, AVX2,
// AVX-512), element by element the same operations as on one value. The vector code names
// its vectors by these, the lanes of base/Lanes.h included.
#include <cstdint>

namespace quorvix {

// GCC takes a vector size that depends on a template's parameters in a member typedef
// such as these, not in an alias template.
template <class T, int N>
struct VectorOf {
    typedef T Type __attribute__((vector_size(sizeof(T) * N)));
    // The same vector in place at any address of its elements: a pointer to it may point
    // anywhere an element may, and at memory of any type.
    typedef T At __attribute__((vector_size(sizeof(T) * N), aligned(alignof(T)), may_alias));
};

template <class T, int N>
using Vector = typename VectorOf<T, N>::Type;
template <class T, int N>
using VectorAt = typename VectorOf<T, N>::At;

using Doubles2 = Vector<double, 2>;
using Doubles4 = Vector<double, 4>;
using Floats4 = Vector<float, 4>;
using Floats8 = Vector<float, 8>;
using Floats4At = VectorAt<float, 4>;
using Floats8At = VectorAt<float, 8>;
using Ints4 = Vector<std::int32_t, 4>;
using Ints8 = Vector<std::int32_t, 8>;
using Shorts8 = Vector<std::uint16_t, 8>;
using Bytes8 = Vector<std::uint8_t, 8>;
using Bytes16 = Vector<std::uint8_t, 16>;
using Bytes32 = Vector<std::uint8_t, 32>;

}  // namespace quorvix
