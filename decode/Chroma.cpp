#include "decode/Chroma.h"

#include <cmath>

#include "base/IntegerArithmetic.h"

namespace quorvix {

namespace {

// (startPhase + P) mod 65536.
std::int32_t samplePhase(const LineRecord& r, std::int32_t P) {
    return static_cast<std::uint16_t>(wrappingAdd(r.startPhase, P));
}

}  // namespace

void demodChroma(const SineTable& table, const LineRecord& R0, const LineRecord& R1, const LineRecord& R2,
                 const LineRecord& R3, std::int32_t P, std::int32_t k, double& U, double& V) {
    if (R0.hasBurst == 0) {
        return;
    }
    const std::int32_t p0 = samplePhase(R0, P);
    const std::int32_t p1 = samplePhase(R1, P);
    const std::int32_t p2 = samplePhase(R2, P);
    const std::int32_t p3 = samplePhase(R3, P);
    // Plain midpoints and half-differences: across the wrap both are half a cycle off
    // and the two sign changes cancel.
    const std::int32_t m02 = (p0 + p2) >> 1;
    const std::int32_t m13 = (p1 + p3) >> 1;
    const std::int32_t h02 = (p2 - p0) / 2;
    const std::int32_t h13 = (p3 - p1) / 2;
    const double D = 2.0 * sinLookup(table, m13 - m02);
    const double S2 = sinLookup(table, h02);
    const double S3 = sinLookup(table, h13);
    if (!(std::fabs(D) > 0.1) || !(std::fabs(S2) > 0.1) || !(std::fabs(S3) > 0.1)) {
        return;
    }
    const double T = 1.0 / D;
    const auto d02 = static_cast<double>(static_cast<std::int32_t>(viewSample(R0, k)) - static_cast<std::int32_t>(viewSample(R2, k)));
    const auto d13 = static_cast<double>(static_cast<std::int32_t>(viewSample(R1, k)) - static_cast<std::int32_t>(viewSample(R3, k)));
    const double Q02 = d02 * (T / S2);
    const double Q13 = d13 * (T / S3);
    U = sinLookup(table, m02) * Q13 - sinLookup(table, m13) * Q02;
    const double v = cosLookup(table, m02) * Q13 - cosLookup(table, m13) * Q02;
    V = R0.vSwitch != 0 ? -v : v;
}

void recoverLuma(const SineTable& table, const LineRecord& Ra, const LineRecord& Rb, std::int32_t P,
                 std::int32_t k, double U, double V, double& Y) {
    double acc = 0.0;
    for (const LineRecord* R : {&Ra, &Rb}) {
        std::int32_t q = samplePhase(*R, P);
        if (R->vSwitch != 0) {
            // Keeps sin q and negates cos q: the inverted V of such a line.
            q = (32768 - q) & 0xFFFF;
        }
        const double c = sinLookup(table, q) * U + cosLookup(table, q) * V;
        acc = acc + (static_cast<double>(viewSample(*R, k)) - c);
    }
    Y = acc * 0.5;
}

}  // namespace quorvix
