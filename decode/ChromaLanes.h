#pragma once
// The steps of demodChroma and recoverLuma on lanes of positions: the one definition of
// that arithmetic, which Chroma.cpp runs on one lane and the colour solve on two or four.
#include <cstdint>

#include "decode/Chroma.h"
#include "decode/Lanes.h"
#include "decode/SineTable.h"

namespace quorvix {
namespace {

// Entry (phase mod 65536) >> 4 of the sine table; the cosine reads a quarter cycle later.
template <class L>
[[gnu::always_inline]] inline typename L::F64 sineOf(const double* sine, typename L::I32 phase) {
    return gather<L>(sine, (phase & 0xFFFF) >> 4);
}

// The sine and the cosine of the same phase, from the table's pairs: entry i and entry
// i + 1024 (mod 4096), as sineOf(phase) and sineOf(phase + 16384).
template <class L>
[[gnu::always_inline]] inline LanePair<L> sineCosineOf(const SineTable& table, typename L::I32 phase) {
    return gatherPairs<L>(table.sineCosine.data(), (phase & 0xFFFF) >> 4);
}

// (startPhase + P) mod 65536; startPhase is a signed 16-bit value, |P| stays far below 2^30.
template <class L>
[[gnu::always_inline]] inline typename L::I32 samplePhaseOf(std::int16_t startPhase, typename L::I32 P) {
    return (P + startPhase) & 0xFFFF;
}

// Halved, truncating toward zero.
template <class L>
[[gnu::always_inline]] inline typename L::I32 halfTowardZero(typename L::I32 v) {
    return (v - (v >> 31)) >> 1;
}

template <class L>
struct ChromaLanes {
    typename L::F64 U;
    typename L::F64 V;
    typename L::Mask solved;  // the guards pass: U and V are the solution; elsewhere they are not
};

// What the 2 x 2 solve divides by, from the phases alone: the three guards and the factors
// T / S2 and T / S3 (T = 1 / D), from the pair midpoints and half-differences on the plain
// 16-bit values.
template <class L>
struct ChromaDivisors {
    typename L::F64 perS2;
    typename L::F64 perS3;
    typename L::Mask solved;
};

template <class L>
[[gnu::always_inline]] inline ChromaDivisors<L> chromaDivisors(const SineTable& table, const typename L::I32 (&p)[4]) {
    using F64 = typename L::F64;
    using I32 = typename L::I32;
    const double* sine = table.entries.data();
    const I32 m02 = (p[0] + p[2]) >> 1;
    const I32 m13 = (p[1] + p[3]) >> 1;
    const I32 h02 = halfTowardZero<L>(p[2] - p[0]);
    const I32 h13 = halfTowardZero<L>(p[3] - p[1]);
    const F64 D = 2.0 * sineOf<L>(sine, m13 - m02);
    const F64 S2 = sineOf<L>(sine, h02);
    const F64 S3 = sineOf<L>(sine, h13);
    const typename L::Mask solved =
        (absolute<L>(D) > 0.1) & (absolute<L>(S2) > 0.1) & (absolute<L>(S3) > 0.1);
    const F64 T = 1.0 / D;
    return ChromaDivisors<L>{T / S2, T / S3, solved};
}

// The rest of the solve, at phases p0..p3 with view samples s0..s3.
template <class L>
[[gnu::always_inline]] inline ChromaLanes<L> chromaWith(const SineTable& table, const ChromaDivisors<L>& divisors,
                                                        const typename L::I32 (&p)[4], const typename L::I32 (&s)[4],
                                                        bool vSwitch) {
    using F64 = typename L::F64;
    using I32 = typename L::I32;
    const I32 m02 = (p[0] + p[2]) >> 1;
    const I32 m13 = (p[1] + p[3]) >> 1;
    const F64 d02 = toDouble<L>(s[0] - s[2]);
    const F64 d13 = toDouble<L>(s[1] - s[3]);
    const F64 Q02 = d02 * divisors.perS2;
    const F64 Q13 = d13 * divisors.perS3;
    const LanePair<L> at02 = sineCosineOf<L>(table, m02);
    const LanePair<L> at13 = sineCosineOf<L>(table, m13);
    const F64 U = at02.first * Q13 - at13.first * Q02;
    const F64 v = at02.second * Q13 - at13.second * Q02;
    return ChromaLanes<L>{U, vSwitch ? -v : v, divisors.solved};
}

// Four lines at phases p0..p3 (mod 65536) with view samples s0..s3.
template <class L>
[[gnu::always_inline]] inline ChromaLanes<L> solveChroma(const SineTable& table, const typename L::I32 (&p)[4],
                                                         const typename L::I32 (&s)[4], bool vSwitch) {
    return chromaWith<L>(table, chromaDivisors<L>(table, p), p, s, vSwitch);
}

// The divisors of the lanes' positions P.
template <class L>
[[gnu::always_inline]] inline ChromaDivisors<L> divisorsAt(const ChromaIntervals& intervals, typename L::I32 P) {
    using F64 = typename L::F64;
    using Mask = typename L::Mask;
    const F64 u = toDouble<L>(P & 0xFFFF);
    F64 perS2 = splat<L>(intervals.perS2[0]);
    F64 perS3 = splat<L>(intervals.perS3[0]);
    F64 solved = splat<L>(__builtin_bit_cast(double, intervals.solved[0]));
#pragma GCC unroll 4
    for (std::size_t j = 1; j < 5; ++j) {
        const Mask from = u >= static_cast<double>(intervals.start[j - 1]);
        perS2 = select<L>(from, splat<L>(intervals.perS2[j]), perS2);
        perS3 = select<L>(from, splat<L>(intervals.perS3[j]), perS3);
        solved = select<L>(from, splat<L>(__builtin_bit_cast(double, intervals.solved[j])), solved);
    }
    return ChromaDivisors<L>{perS2, perS3, __builtin_bit_cast(Mask, solved)};
}

// The phase luma recovery reads for a line: q, or 32768 - q on a line whose V is inverted,
// which keeps sin q and negates cos q.
template <class L>
[[gnu::always_inline]] inline typename L::I32 lumaPhaseOf(typename L::I32 q, bool vSwitch) {
    return vSwitch ? (32768 - q) & 0xFFFF : q;
}

// One line's sample less its re-modulated colour.
template <class L>
[[gnu::always_inline]] inline typename L::F64 lessColour(const SineTable& table, typename L::I32 q, typename L::I32 s,
                                                         typename L::F64 U, typename L::F64 V) {
    const LanePair<L> at = sineCosineOf<L>(table, q);
    const typename L::F64 c = at.first * U + at.second * V;
    return toDouble<L>(s) - c;
}

// The average over a line and its partner, accumulated from 0.0 as written.
template <class L>
[[gnu::always_inline]] inline typename L::F64 recoverLumaOf(const SineTable& table, typename L::I32 qa,
                                                            typename L::I32 sa, typename L::I32 qb,
                                                            typename L::I32 sb, typename L::F64 U,
                                                            typename L::F64 V) {
    typename L::F64 acc = splat<L>(0.0);
    acc = acc + lessColour<L>(table, qa, sa, U, V);
    acc = acc + lessColour<L>(table, qb, sb, U, V);
    return acc * 0.5;
}

}  // namespace
}  // namespace quorvix
