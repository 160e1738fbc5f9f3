// The colour solve of a line on every lane path against the per-position routines
// (positionPhase, demodChroma, recoverLuma, yuvToRgb), bit for bit, on lines decoded from
// random packets.
#include "decode/PositionSolve.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/LanePath.h"
#include "decode/Alignment.h"
#include "decode/Chroma.h"
#include "decode/ChromaLanes.h"
#include "decode/LineDecoder.h"
#include "decode/PositionPhase.h"

namespace quorvix {
namespace {

using PacketBytes = std::array<std::uint8_t, kPacketBytes>;

std::vector<LanePath> pathsHere() {
    std::vector<LanePath> paths{LanePath::Plain};
    for (const LanePath path : {LanePath::Avx2, LanePath::Avx512}) {
        if (lanePathRuns(path)) paths.push_back(path);
    }
    return paths;
}

const char* pathName(LanePath path) {
    switch (path) {
    case LanePath::Plain:
        return "plain path";
    case LanePath::Avx2:
        return "AVX2 path";
    case LanePath::Avx512:
        return "AVX-512 path";
    }
    return "?";
}

// Y - refBlank as the solve keeps it: truncated, INT32_MIN where no 32-bit value holds it.
std::int32_t lumaOf(double Y) {
    if (!(Y > -2147483649.0 && Y < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(Y);
}

// Four lines decoded from random packets, the way a field group arrives: each packet's
// bytes random, its field's sampling position random, then aligned against the first.
class RandomLines : public testing::Test {
protected:
    void decodeFour(std::int32_t secondSetOffset, std::mt19937& random) {
        decoder = LineDecoder::create(secondSetOffset);
        for (std::int32_t i = 0; i < 4; ++i) {
            PacketBytes bytes{};
            for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
            bytes[0] |= kFlagValid;
            // Mostly a burst, sometimes none (on the first line that leaves the colour out).
            if (random() % 16 == 0) bytes[2] = bytes[3] = 0xFF;
            PacketPlace place;
            place.slot = i;
            place.lineInField = 100;
            place.samplePosition = static_cast<std::uint8_t>(random() % (random() % 8 == 0 ? 256 : 32));
            decodeLinePacket(*decoder, LinePacket{std::span<const std::uint8_t, kPacketBytes>(bytes)}, place);
        }
    }
    LineRecord& line(std::int32_t i) { return decoder->store.at(i, 100); }

    // Aligns set `set` and checks every path against the per-position routines.
    void expectAllPathsSolveAsWritten(const ImageAdjust& adjust, double dfPAL, double refBlank, std::int32_t set,
                                      std::size_t passes) {
        const std::int32_t offset = decoder->secondSetOffset * set;
        for (std::int32_t i = 0; i < 4; ++i) alignLine(line(0), line(i), offset, offset, dfPAL);
        const FourLines lines{&line(0), &line(1), &line(2), &line(3)};
        const SolveInputs inputs{decoder->sine, colourFactors(adjust), dfPAL, refBlank};
        for (const LanePath path : pathsHere()) {
            SCOPED_TRACE(pathName(path));
            SolvedPositions solved{};
            solvePositionsOn(path, inputs, lines, passes, solved);
            // Without the luma, the same pixels.
            SolveInputs pixelsOnly = inputs;
            pixelsOnly.luma = false;
            SolvedPositions pixels{};
            solvePositionsOn(path, pixelsOnly, lines, passes, pixels);
            for (std::size_t pass = 0; pass < passes; ++pass) {
                for (std::size_t k = 0; k < static_cast<std::size_t>(kSamplesPerLine); ++k) {
                    ASSERT_EQ(pixels[pass].pixel[k], solved[pass].pixel[k]) << "without luma, k " << k;
                }
            }
            for (std::int32_t k = 0; k < kSamplesPerLine; ++k) {
                const std::int32_t P = positionPhase(dfPAL, 32 * k);
                double U = 0.0;
                double V = 0.0;
                demodChroma(decoder->sine, *lines[0], *lines[1], *lines[2], *lines[3], P, k, U, V);
                for (std::size_t pass = 0; pass < passes; ++pass) {
                    double Y = 0.0;
                    recoverLuma(decoder->sine, *lines[pass], *lines[pass + 2], P, k, U, V, Y);
                    const auto at = static_cast<std::size_t>(k);
                    ASSERT_EQ(solved[pass].pixel[at], yuvToRgb(adjust, Y - refBlank, U, V)) << "k " << k << ", pass " << pass;
                    ASSERT_EQ(solved[pass].luma[at], lumaOf(Y - refBlank)) << "k " << k << ", pass " << pass;
                }
            }
        }
    }

    std::unique_ptr<LineDecoder> decoder;
};

TEST_F(RandomLines, EveryPathGivesThePerPositionResultsBitForBit) {
    std::mt19937 random(20240614);
    std::uniform_real_distribution<double> frequencyError(-60.0, 60.0);
    std::uniform_int_distribution<std::int32_t> blank(-3000, 3000);
    for (int round = 0; round < 400; ++round) {
        const std::int32_t secondSetOffset = round % 3 == 0 ? 0 : (round % 3 == 1 ? 15 : 16);
        decodeFour(secondSetOffset, random);
        // Defaults mostly, then settings of every sign and size, up to the extremes.
        ImageAdjust adjust;
        if (round % 2 == 1) {
            adjust = ImageAdjust{static_cast<std::int32_t>(random() % 201) - 100, static_cast<std::int32_t>(random() % 600),
                                 static_cast<std::int32_t>(random() % 301) - 50};
        }
        const double dfPAL = round % 5 == 0 ? 0.0 : frequencyError(random);
        for (std::int32_t set = 0; set < 2; ++set) {
            for (std::size_t passes = 1; passes <= 2; ++passes) {
                SCOPED_TRACE("round " + std::to_string(round) + ", set " + std::to_string(set) + ", passes " +
                             std::to_string(passes));
                expectAllPathsSolveAsWritten(adjust, dfPAL, blank(random), set, passes);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Phases that put the pairs of lines at the guards' limits and across the wrap, where the
// solve's integer steps decide; samples at both ends of their range.
TEST_F(RandomLines, GuardLimitsAndWrappedPairsGiveThePerPositionResults) {
    std::mt19937 random(77);
    const std::int32_t spreads[] = {1055, 1056, -1040, -1041, 31727, 31728, 528, 527, 32255, 32256, 0, 16, 32768};
    for (const std::int32_t spread : spreads) {
        for (const std::int32_t base : {0, 16383, 32768, 65535 - spread / 2, 60000}) {
            decodeFour(0, random);
            for (std::int32_t i = 0; i < 4; ++i) {
                line(i).hasBurst = 1;
                line(i).samplePosition = 0;
                line(i).burstPhase = static_cast<std::int16_t>(base + (i >= 2 ? 2 * spread : 0) + (i & 1) * (spread / 2));
            }
            line(0).packed.scale = 0x0F;  // gain 16, offset 3840: samples up to 7920
            line(2).packed.scale = 0x10;  // gain 1, offset 0
            SCOPED_TRACE("spread " + std::to_string(spread) + ", base " + std::to_string(base));
            expectAllPathsSolveAsWritten(ImageAdjust{}, 0.0, 256.0, 0, 2);
            if (HasFatalFailure()) return;
        }
    }
}

// The divisors a solve forms once per interval of P mod 65536 against those of every single
// phase, at all 65536: start phases at the limits, equal, of either sign, and the wraps.
TEST(ChromaIntervals, EveryPhaseTakesTheDivisorsOfItsOwnPhases) {
    SineTable table;
    buildSineTable(table);
    using One = Lanes<1>;
    const std::int16_t cases[][4] = {{0, 0, 0, 0},           {1, -1, 32767, -32768}, {1056, 0, 2112, 528},
                                     {-1040, -520, 0, 16},   {100, 100, 100, 100},   {-32768, -32768, 32767, 32767},
                                     {31728, -31727, 5, -5}, {16384, -16384, 8192, -8192}};
    for (const auto& startPhase : cases) {
        const ChromaIntervals intervals = chromaIntervals(table, startPhase);
        for (std::int32_t u = 0; u < 65536; ++u) {
            One::I32 p[4];
            for (std::size_t i = 0; i < 4; ++i) p[i] = samplePhaseOf<One>(startPhase[i], One::I32{u});
            const ChromaDivisors<One> expected = chromaDivisors<One>(table, p);
            // P itself may lie far above 65536: only its low 16 bits count.
            const ChromaDivisors<One> got = divisorsAt<One>(intervals, One::I32{u + 65536 * 37});
            ASSERT_EQ(got.solved[0], expected.solved[0]) << "u " << u << ", start " << startPhase[0];
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got.perS2[0]), std::bit_cast<std::uint64_t>(expected.perS2[0])) << "u " << u;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got.perS3[0]), std::bit_cast<std::uint64_t>(expected.perS3[0])) << "u " << u;
        }
    }
}

}  // namespace
}  // namespace quorvix
