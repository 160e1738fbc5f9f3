#include "decode/Chroma.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "tests/support/RecordSamples.h"

namespace quorvix {
namespace {

constexpr double kUntouched = 7.25;  // caller's preset, to see that nothing was written

// Four aligned lines R0..R3 reading their own first set without shift.
class FourLines : public testing::Test {
protected:
    void SetUp() override { buildSineTable(table); }

    // Line i: every view sample is `sample`, at subcarrier phase `startPhase` (+ P).
    void set(std::size_t i, std::int32_t startPhase, std::uint16_t sample, std::uint8_t vSwitch = 0) {
        LineRecord& r = R[i];
        r.startPhase = static_cast<std::int16_t>(startPhase);
        test::fillSamples(r, sample);
        r.vSwitch = vSwitch;
        r.hasBurst = 1;
        r.samplePtr = SampleView{&r, 0, 0};
    }
    void setPhases(std::array<std::int32_t, 4> phases, std::array<std::uint16_t, 4> samples) {
        for (std::size_t i = 0; i < 4; ++i) {
            set(i, phases[i], samples[i]);
        }
    }
    // The phases of the given pair midpoints and half-differences.
    void setPairs(std::int32_t m02, std::int32_t h02, std::int32_t m13, std::int32_t h13) {
        setPhases({m02 - h02, m13 - h13, m02 + h02, m13 + h13}, {1050, 1100, 950, 900});
    }
    bool solves(std::int32_t P = 0, std::int32_t k = 0) {
        U = kUntouched;
        V = kUntouched;
        demodChroma(table, R[0], R[1], R[2], R[3], P, k, U, V);
        EXPECT_EQ(U == kUntouched, V == kUntouched) << "U and V are written together or not at all";
        return U != kUntouched;
    }
    double luma(const LineRecord& a, const LineRecord& b, std::int32_t P = 0, std::int32_t k = 0) {
        double Y = kUntouched;
        recoverLuma(table, a, b, P, k, U, V, Y);
        return Y;
    }

    SineTable table;
    std::array<LineRecord, 4> R{};
    double U = 0.0;
    double V = 0.0;
};

TEST_F(FourLines, WorkedExample) {
    setPhases({0, 16384, 32768, 49152}, {1050, 1100, 950, 900});
    ASSERT_TRUE(solves());
    EXPECT_NEAR(U, 100.0, 1e-8);
    EXPECT_NEAR(V, 50.0, 1e-8);
    EXPECT_NEAR(luma(R[0], R[2]), 1000.0, 1e-8);
    EXPECT_NEAR(luma(R[1], R[3]), 1000.0, 1e-8);

    R[0].vSwitch = 1;
    ASSERT_TRUE(solves());
    EXPECT_NEAR(U, 100.0, 1e-8);
    EXPECT_NEAR(V, -50.0, 1e-8);
}

TEST_F(FourLines, PositionPhaseAndIndexUseTheirLow16Bits) {
    setPhases({-1000, 15384, 31768, 48152}, {1050, 1100, 950, 900});
    test::setSample(R[0], 3, 1051);
    ASSERT_TRUE(solves(1000 + 65536 * 3, 3 + 65536));
    EXPECT_NEAR(U, 100.0, 1e-8);
    EXPECT_NEAR(V, 50.5, 1e-8);
}

TEST_F(FourLines, NoBurstOnTheFirstLineWritesNothing) {
    setPhases({0, 16384, 32768, 49152}, {1050, 1100, 950, 900});
    R[0].hasBurst = 0;
    EXPECT_FALSE(solves());
    // only the first line's flag counts
    R[0].hasBurst = 1;
    R[1].hasBurst = R[2].hasBurst = R[3].hasBurst = 0;
    EXPECT_TRUE(solves());
}

struct GuardCase {
    std::int32_t m02, h02, m13, h13;
    bool passes;
};

class ChromaGuards : public FourLines, public testing::WithParamInterface<GuardCase> {};

TEST_P(ChromaGuards, PassOnlyWithinTheTableLimits) {
    const GuardCase& c = GetParam();
    setPairs(c.m02, c.h02, c.m13, c.h13);
    EXPECT_EQ(solves(), c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    HalfDifference, ChromaGuards,
    testing::Values(GuardCase{1055, 1055, 17439, 16384, false}, GuardCase{1056, 1056, 17440, 16384, true},
                    GuardCase{1040, -1040, 17424, 16384, false}, GuardCase{1041, -1041, 17425, 16384, true},
                    GuardCase{31727, 31727, 48111, 16384, true}, GuardCase{31728, 31728, 48112, 16384, false},
                    // the second pair is held to the same limits
                    GuardCase{16384, 16384, 32768, 1055, false}, GuardCase{16384, 16384, 32768, 1056, true},
                    // equal phases in a pair, and differences below one table step
                    GuardCase{16384, 0, 32768, 16384, false}, GuardCase{16399, 15, 32783, 16384, false},
                    GuardCase{16384, 16384, 32768, 0, false}));

// m13 - m02 = delta with both half-differences a quarter cycle.
INSTANTIATE_TEST_SUITE_P(
    Midpoints, ChromaGuards,
    testing::Values(GuardCase{16384, 16384, 16384 + 527, 16384, false},
                    GuardCase{16384, 16384, 16384 + 528, 16384, true},
                    GuardCase{16384, 16384, 16384 + 32255, 16384, true},
                    GuardCase{16384, 16384, 16384 + 32256, 16383, false},
                    GuardCase{49151, 16383, 49151 - 512, 16383, false},
                    GuardCase{49151, 16383, 49151 - 513, 16383, true},
                    GuardCase{49151, 16383, 49151 - 32240, 16383, true},
                    GuardCase{49151, 16383, 49151 - 32241, 16383, false},
                    GuardCase{16384, 16384, 16384, 16384, false}));

TEST_F(FourLines, LessThanOneTableStepCountsAsNone) {
    // p2 - p0 = 31: h02 = 15 reads entry 0
    setPhases({16384, 16399, 16415, 49167}, {1050, 1100, 950, 900});
    EXPECT_FALSE(solves());
    setPhases({16384, 16399, 16416, 49167}, {1050, 1100, 950, 900});
    EXPECT_FALSE(solves());  // h02 = 16 is entry 1, still far below the guard
    setPhases({16384, 16399, 16384 + 2112, 49167}, {1050, 1100, 950, 900});
    EXPECT_TRUE(solves());
}

TEST_F(FourLines, LumaWithoutColourIsThePairAverage) {
    set(0, 1234, 1001);
    set(2, 40000, 1500);
    U = 0.0;
    V = 0.0;
    EXPECT_EQ(luma(R[0], R[2]), 1250.5);
    U = 30.0;
    V = -20.0;
    const double c = sinLookup(table, 1234) * 30.0 + cosLookup(table, 1234) * -20.0;
    EXPECT_EQ(luma(R[0], R[0]), 1001.0 - c);
}

TEST_F(FourLines, LumaMirrorsThePhaseOnSwitchedLines) {
    // sample = Y + U sin(p) - V cos(p) on a switched line at p = 16384 + 4096
    const double Y = 1000.0, u = 80.0, v = 60.0;
    const std::int32_t p = 20480;
    const double model = Y + u * sinLookup(table, p) - v * cosLookup(table, p);
    set(0, p, static_cast<std::uint16_t>(std::lround(model)), 1);
    U = u;
    V = v;
    EXPECT_NEAR(luma(R[0], R[0]), Y + (std::lround(model) - model), 1e-9);
    R[0].vSwitch = 0;  // read as an unswitched line it keeps twice the V term
    EXPECT_NEAR(luma(R[0], R[0]), Y - 2.0 * v * cosLookup(table, p) + (std::lround(model) - model), 1e-9);
}

// Whole-unit model values give back U, V and Y exactly; any other phases, the error that
// rounding each sample to a whole ADC unit allows.
struct Model {
    double Y, U, V;
    std::uint8_t vSwitch;
};

class ChromaModel : public FourLines {
protected:
    // Samples of the signal model at the lines' phases, rounded to whole ADC units: every
    // view sample of a line, so whatever the view index.
    void buildSamples(const Model& m, const std::array<std::int32_t, 4>& startPhases, std::int32_t P) {
        for (std::size_t i = 0; i < 4; ++i) {
            const std::int32_t phase = (startPhases[i] + P) & 0xFFFF;
            const double sign = m.vSwitch != 0 ? -1.0 : 1.0;
            const double s = m.Y + m.U * sinLookup(table, phase) + sign * m.V * cosLookup(table, phase);
            set(i, startPhases[i], static_cast<std::uint16_t>(std::lround(s)), m.vSwitch);
        }
    }
};

TEST_F(ChromaModel, WholeUnitModelsAreExact) {
    const std::array<std::array<std::int32_t, 4>, 4> phaseSets{{{0, 16384, 32768, 49152},
                                                                {16384, 32768, 49152, 0},
                                                                {49152, 0, 16384, 32768},
                                                                {0, 49152, 32768, 16384}}};
    const std::array<Model, 5> models{{{1000, 100, 50, 0}, {1000, 100, 50, 1}, {2500, -333, 127, 0},
                                       {1489, 0, 0, 1}, {700, 401, -402, 1}}};
    for (const auto& phases : phaseSets) {
        for (const Model& m : models) {
            buildSamples(m, phases, 0);
            ASSERT_TRUE(solves(0, 7));
            EXPECT_NEAR(U, m.U, 1e-8);
            EXPECT_NEAR(V, m.V, 1e-8);
            EXPECT_NEAR(luma(R[0], R[2], 0, 7), m.Y, 1e-8);
            EXPECT_NEAR(luma(R[1], R[3], 0, 7), m.Y, 1e-8);
        }
    }
}

TEST_F(ChromaModel, RandomModelsAreWithinTheRoundingBound) {
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> lumaValue(600.0, 3400.0);
    std::uniform_real_distribution<double> colour(-400.0, 400.0);
    // Multiples of 32 put every phase, pair midpoint and half-difference on a table entry,
    // where the model and the solve use the same sines.
    std::uniform_int_distribution<std::int32_t> phase(0, 2047);
    std::uniform_int_distribution<std::int32_t> index(0, 58);
    int solved = 0;
    while (solved < 5000) {
        const Model m{lumaValue(random), colour(random), colour(random), static_cast<std::uint8_t>(random() & 1)};
        const std::array<std::int32_t, 4> startPhases{phase(random) * 32, phase(random) * 32, phase(random) * 32,
                                                      phase(random) * 32};
        const std::int32_t P = phase(random) * 32;
        const std::int32_t k = index(random);
        std::array<std::int32_t, 4> p{};
        for (std::size_t i = 0; i < 4; ++i) {
            p[i] = (startPhases[i] + P) & 0xFFFF;
        }
        const double D = 2.0 * sinLookup(table, ((p[1] + p[3]) >> 1) - ((p[0] + p[2]) >> 1));
        const double S2 = sinLookup(table, (p[2] - p[0]) / 2);
        const double S3 = sinLookup(table, (p[3] - p[1]) / 2);
        buildSamples(m, startPhases, P);
        const bool guardsPass = std::fabs(D) > 0.1 && std::fabs(S2) > 0.1 && std::fabs(S3) > 0.1;
        ASSERT_EQ(solves(P, k), guardsPass);
        if (!guardsPass) {
            continue;
        }
        ++solved;
        // Each sample is off by at most 1/2, so each pair difference by at most 1; the solve
        // divides pair 02 by D S2 and pair 13 by D S3 and weighs them by sines and cosines of at
        // most 1. Luma takes off the re-modulated colour (off by the U and V errors) and
        // averages two samples (off by 1/2). The margin covers the last bits of the doubles.
        const double boundUV = 1.0 / std::fabs(D * S2) + 1.0 / std::fabs(D * S3) + 1e-6;
        const double boundY = 0.5 + 2.0 * boundUV + 1e-6;
        ASSERT_LE(std::fabs(U - m.U), boundUV) << "U " << m.U << " solved " << U;
        ASSERT_LE(std::fabs(V - m.V), boundUV) << "V " << m.V << " solved " << V;
        ASSERT_LE(std::fabs(luma(R[0], R[2], P, k) - m.Y), boundY);
        ASSERT_LE(std::fabs(luma(R[1], R[3], P, k) - m.Y), boundY);
    }
}

}  // namespace
}  // namespace quorvix
