#include "decode/Chroma.h"

#include <algorithm>

#include "decode/ChromaLanes.h"

namespace quorvix {

namespace {

using One = Lanes<1>;

// (startPhase + P) mod 65536; only the low 16 bits of P count.
One::I32 samplePhase(const LineRecord& r, std::int32_t P) {
    return samplePhaseOf<One>(r.startPhase, One::I32{P & 0xFFFF});
}

One::I32 viewSampleLane(const LineRecord& r, std::int32_t k) { return One::I32{viewSample(r, k)}; }

}  // namespace

void demodChroma(const SineTable& table, const LineRecord& R0, const LineRecord& R1, const LineRecord& R2,
                 const LineRecord& R3, std::int32_t P, std::int32_t k, double& U, double& V) {
    if (R0.hasBurst == 0) {
        return;
    }
    const One::I32 p[4] = {samplePhase(R0, P), samplePhase(R1, P), samplePhase(R2, P), samplePhase(R3, P)};
    const One::I32 s[4] = {viewSampleLane(R0, k), viewSampleLane(R1, k), viewSampleLane(R2, k), viewSampleLane(R3, k)};
    const ChromaLanes<One> chroma = solveChroma<One>(table, p, s, R0.vSwitch != 0);
    if (chroma.solved[0] == 0) {
        return;
    }
    U = chroma.U[0];
    V = chroma.V[0];
}

void recoverLuma(const SineTable& table, const LineRecord& Ra, const LineRecord& Rb, std::int32_t P,
                 std::int32_t k, double U, double V, double& Y) {
    const One::I32 qa = lumaPhaseOf<One>(samplePhase(Ra, P), Ra.vSwitch != 0);
    const One::I32 qb = lumaPhaseOf<One>(samplePhase(Rb, P), Rb.vSwitch != 0);
    Y = recoverLumaOf<One>(table, qa, viewSampleLane(Ra, k), qb, viewSampleLane(Rb, k), One::F64{U},
                           One::F64{V})[0];
}

ChromaIntervals chromaIntervals(const SineTable& table, const std::int16_t (&startPhase)[4]) {
    ChromaIntervals intervals;
    for (std::size_t i = 0; i < 4; ++i) {
        // Where u + startPhase_i reaches 65536 (a positive start) or 0 (a negative one).
        const std::int32_t wrap = (-std::int32_t{startPhase[i]}) & 0xFFFF;
        intervals.start[i] = wrap == 0 ? 65536 : wrap;
    }
    std::sort(intervals.start.begin(), intervals.start.end());
    for (std::size_t j = 0; j < 5; ++j) {
        const std::int32_t u = j == 0 ? 0 : intervals.start[j - 1];
        if (u == 65536) {
            intervals.perS2[j] = intervals.perS2[j - 1];
            intervals.perS3[j] = intervals.perS3[j - 1];
            intervals.solved[j] = intervals.solved[j - 1];
            continue;
        }
        One::I32 p[4];
        for (std::size_t i = 0; i < 4; ++i) p[i] = samplePhaseOf<One>(startPhase[i], One::I32{u});
        const ChromaDivisors<One> divisors = chromaDivisors<One>(table, p);
        intervals.perS2[j] = divisors.perS2[0];
        intervals.perS3[j] = divisors.perS3[0];
        intervals.solved[j] = divisors.solved[0];
    }
    return intervals;
}

}  // namespace quorvix
