#pragma once
// The steps of demodChroma and recoverLuma on lanes of positions: the one definition of
// that arithmetic, which Chroma.cpp runs on one lane and the colour solve on two or four.
#include <cstdint>

#include "base/Lanes.h"
#include "decode/Chroma.h"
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

// Lane j of v.
template <class L, class V>
[[gnu::always_inline]] inline auto laneOf(const V& v, int j) {
    if constexpr (L::twin) {
        return j < L::Half::count ? laneOf<typename L::Half>(v.low, j) : laneOf<typename L::Half>(v.high, j - L::Half::count);
    } else {
        return v[j];
    }
}

// The intervals of four lines (see ChromaIntervals), the first four formed on four lanes.
template <class Four>
[[gnu::always_inline]] inline ChromaIntervals chromaIntervalsOn(const SineTable& table, const std::int16_t (&startPhase)[4]) {
    static_assert(Four::count == 4);
    ChromaIntervals intervals;
    std::array<std::int32_t, 4>& start = intervals.start;
    for (std::size_t i = 0; i < 4; ++i) {
        // Where u + startPhase_i reaches 65536 (a positive start) or 0 (a negative one).
        const std::int32_t wrap = (-std::int32_t{startPhase[i]}) & 0xFFFF;
        start[i] = wrap == 0 ? 65536 : wrap;
    }
    // Sorted by a network of five exchanges, without branches.
    const auto order = [&start](std::size_t a, std::size_t b) {
        const std::int32_t low = start[a] < start[b] ? start[a] : start[b];
        start[b] = start[a] < start[b] ? start[b] : start[a];
        start[a] = low;
    };
    order(0, 1);
    order(2, 3);
    order(0, 2);
    order(1, 3);
    order(1, 2);
    // Intervals 0..3 side by side, interval 4 alone. An interval that starts at 65536 is
    // empty: no phase selects it, so it may hold anything.
    using One = Lanes<1>;
    const std::int32_t firsts[4] = {0, start[0], start[1], start[2]};
    const typename Four::I32 first = loadInts<Four>(firsts);
    typename Four::I32 p4[4];
    One::I32 p1[4];
    for (std::size_t i = 0; i < 4; ++i) {
        p4[i] = samplePhaseOf<Four>(startPhase[i], first);
        p1[i] = samplePhaseOf<One>(startPhase[i], One::I32{start[3]});
    }
    const ChromaDivisors<Four> four = chromaDivisors<Four>(table, p4);
    const ChromaDivisors<One> last = chromaDivisors<One>(table, p1);
    for (int j = 0; j < 4; ++j) {
        const auto at = static_cast<std::size_t>(j);
        intervals.perS2[at] = laneOf<Four>(four.perS2, j);
        intervals.perS3[at] = laneOf<Four>(four.perS3, j);
        intervals.solved[at] = laneOf<Four>(four.solved, j);
    }
    intervals.perS2[4] = last.perS2[0];
    intervals.perS3[4] = last.perS3[0];
    intervals.solved[4] = last.solved[0];
    return intervals;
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
