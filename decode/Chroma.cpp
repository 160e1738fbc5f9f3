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
    std::array<std::int32_t, 4>& start = intervals.start;
    for (std::size_t i = 0; i < 4; ++i) {
        // Where u + startPhase_i reaches 65536 (a positive start) or 0 (a negative one).
        const std::int32_t wrap = (-std::int32_t{startPhase[i]}) & 0xFFFF;
        start[i] = wrap == 0 ? 65536 : wrap;
    }
    // Sorted by a network of five exchanges, without branches.
    const auto order = [&start](std::size_t a, std::size_t b) {
        const std::int32_t low = std::min(start[a], start[b]);
        start[b] = std::max(start[a], start[b]);
        start[a] = low;
    };
    order(0, 1);
    order(2, 3);
    order(0, 2);
    order(1, 3);
    order(1, 2);
    // Intervals 0..3 side by side, interval 4 alone. An interval that starts at 65536 is
    // empty: no phase selects it, so it may hold anything.
    using Four = TwinLanes<4>;
    using One = Lanes<1>;
    const Four::I32 first{{0, start[0]}, {start[1], start[2]}};
    Four::I32 p4[4];
    One::I32 p1[4];
    for (std::size_t i = 0; i < 4; ++i) {
        p4[i] = samplePhaseOf<Four>(startPhase[i], first);
        p1[i] = samplePhaseOf<One>(startPhase[i], One::I32{start[3]});
    }
    const ChromaDivisors<Four> four = chromaDivisors<Four>(table, p4);
    const ChromaDivisors<One> last = chromaDivisors<One>(table, p1);
    for (std::size_t j = 0; j < 4; ++j) {
        const std::size_t half = j / 2;
        const int lane = static_cast<int>(j % 2);
        intervals.perS2[j] = (half == 0 ? four.perS2.low : four.perS2.high)[lane];
        intervals.perS3[j] = (half == 0 ? four.perS3.low : four.perS3.high)[lane];
        intervals.solved[j] = (half == 0 ? four.solved.low : four.solved.high)[lane];
    }
    intervals.perS2[4] = last.perS2[0];
    intervals.perS3[4] = last.perS3[0];
    intervals.solved[4] = last.solved[0];
    return intervals;
}

}  // namespace quorvix
