#pragma once
// Solves four aligned lines for U and V, and removes the re-modulated colour to get luma.
#include <array>
#include <cstdint>

#include "decode/LineRecord.h"
#include "decode/SineTable.h"

namespace quorvix {

// Writes U and V on success, neither on failure (no burst on R0, or a guard fails).
void demodChroma(const SineTable& table, const LineRecord& R0, const LineRecord& R1, const LineRecord& R2,
                 const LineRecord& R3, std::int32_t P, std::int32_t k, double& U, double& V);
// Always writes Y.
void recoverLuma(const SineTable& table, const LineRecord& Ra, const LineRecord& Rb, std::int32_t P,
                 std::int32_t k, double U, double V, double& Y);

// The divisors of four lines at every position at once. Line i's phase is (P + startPhase_i)
// mod 65536 = u + startPhase_i - 65536 w_i with u = P mod 65536, and the midpoints'
// difference and the half-differences depend on u only through the wraps w_i, each of which
// changes at one value of u. Sorted, those split 0..65535 into at most five intervals with
// one set of divisors each, formed once by chromaDivisors at the interval's first u; a
// position takes those of its interval: the same values from the same operations.
struct ChromaIntervals {
    std::array<std::int32_t, 4> start{};  // of intervals 1..4, ascending; 65536: none
    std::array<double, 5> perS2{};
    std::array<double, 5> perS3{};
    std::array<std::int64_t, 5> solved{};  // all bits set or none
};

// The intervals of four lines' start phases (chromaIntervalsOn in ChromaLanes.h, which each
// compilation of the colour solve runs on its own lanes).
ChromaIntervals chromaIntervals(const SineTable& table, const std::int16_t (&startPhase)[4]);

}  // namespace quorvix
