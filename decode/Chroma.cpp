/*
 * Solves one position at a time by running the shared lane templates with a single lane, so the
 * arithmetic is the same as in the wider versions. demodChroma() yields U and V, which
 * recoverLuma() then takes to remove the colour from two lines.
 */
#include "decode/Chroma.h"

#include "decode/ChromaLanes.h"

namespace quorvix {

namespace {

using One = Lanes<1>;

// (startPhase + P) mod 65536; only the low 16 bits of P count.
One::I32 samplePhase(const LineRecord& r, std::int32_t P) {
    // Masking P first keeps the sum small without changing the result: P 70000 becomes 4464, and
    // with startPhase -5000 gives -536, which is 65000 mod 65536.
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
    // On a failed guard the lanes hold no solution, so the caller's U and V keep their previous
    // values.
    if (chroma.solved[0] == 0) {
        return;
    }
    U = chroma.U[0];
    V = chroma.V[0];
}

void recoverLuma(const SineTable& table, const LineRecord& Ra, const LineRecord& Rb, std::int32_t P,
                 std::int32_t k, double U, double V, double& Y) {
    // Each line's own vSwitch picks its phase, since the two may differ.
    const One::I32 qa = lumaPhaseOf<One>(samplePhase(Ra, P), Ra.vSwitch != 0);
    const One::I32 qb = lumaPhaseOf<One>(samplePhase(Rb, P), Rb.vSwitch != 0);
    Y = recoverLumaOf<One>(table, qa, viewSampleLane(Ra, k), qb, viewSampleLane(Rb, k), One::F64{U},
                           One::F64{V})[0];
}

ChromaIntervals chromaIntervals(const SineTable& table, const std::int16_t (&startPhase)[4]) {
    return chromaIntervalsOn<TwinLanes<4>>(table, startPhase);
}

}  // namespace quorvix
