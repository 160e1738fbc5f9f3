#pragma once
// The colour solve of a line's positions on lanes: N neighbouring positions side by side,
// each lane doing the scalar steps of the position phase, demodChroma, recoverLuma and
// yuvToRgb in their order. A line's view samples are unpacked once for all positions, the
// sample phases of a position are formed once for chroma and luma, and U and V and their
// colour terms once for both passes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/Lanes.h"
#include "base/Vectors.h"
#include "decode/ChromaLanes.h"
#include "decode/ColourLanes.h"
#include "decode/PositionSolve.h"
#include "decode/Subcarrier.h"

namespace quorvix {
namespace {

// trunc(((dfPAL x 1e-6 + 1) x (p + 120)) x 4433618.75 x 0.0018204444444444442), left to right;
// `scale` is the first factor.
template <class L>
[[gnu::always_inline]] inline typename L::I32 positionPhaseOf(double scale, typename L::I32 p) {
    return truncToInt<L>(scale * toDouble<L>(p + 120) * kSubcarrierHz * kPhasePerHzPosition);
}

// View samples are unpacked 16 at a time, so a line's fill four blocks.
inline constexpr std::size_t kViewSamples = 64;

// Sixteen codes as samples: (code AND mask) x multiplier + offset in 16 bits, which hold
// every sample (at most 7920), then widened to 32. The widening interleaves with zero, which
// every vector unit does in one instruction.
[[gnu::always_inline]] inline void unpackSixteen(const std::uint8_t* codes, const SetUnpacking& unpack,
                                                 std::int32_t* samples) {
    Bytes16 bytes;
    std::memcpy(&bytes, codes, sizeof bytes);
    const Bytes16 noBytes{};
    const Shorts8 low = __builtin_bit_cast(Shorts8, __builtin_shufflevector(bytes, noBytes, 0, 16, 1, 17, 2, 18, 3, 19,
                                                                            4, 20, 5, 21, 6, 22, 7, 23));
    const Shorts8 high = __builtin_bit_cast(Shorts8, __builtin_shufflevector(bytes, noBytes, 8, 24, 9, 25, 10, 26, 11,
                                                                             27, 12, 28, 13, 29, 14, 30, 15, 31));
    const auto mask = static_cast<std::uint16_t>(unpack.mask);
    const auto multiplier = static_cast<std::uint16_t>(unpack.multiplier);
    const auto offset = static_cast<std::uint16_t>(unpack.offset);
    const Shorts8 scaled[2] = {(low & mask) * multiplier + offset, (high & mask) * multiplier + offset};
    const Shorts8 noShorts{};
    for (std::size_t half = 0; half < 2; ++half) {
        const Ints4 first = __builtin_bit_cast(Ints4, __builtin_shufflevector(scaled[half], noShorts, 0, 8, 1, 9, 2, 10, 3, 11));
        const Ints4 second = __builtin_bit_cast(Ints4, __builtin_shufflevector(scaled[half], noShorts, 4, 12, 5, 13, 6, 14, 7, 15));
        std::memcpy(samples + 8 * half, &first, sizeof first);
        std::memcpy(samples + 8 * half + 4, &second, sizeof second);
    }
}

// View samples 0..63 of an aligned line (59 and up are spare lanes).
[[gnu::always_inline]] inline void unpackView(const LineRecord& line, std::int32_t (&view)[kViewSamples]) {
    const SampleView& at = line.samplePtr;
    const PacketSamples& packed = at.record->packed;
    // The codes with the nearest one repeated past both ends: code i at index i + 2, so a
    // step correction of up to two samples reads inside, in one run of bytes.
    constexpr std::int32_t kPad = 2;
    std::uint8_t padded[kViewSamples + 2 * kPad];
    std::memcpy(padded + kPad, packed.codes.data(), kSamplesPerLine);
    padded[0] = padded[1] = packed.codes[0];
    std::memset(padded + kSamplesPerLine + kPad, packed.codes[kSamplesPerLine - 1], sizeof padded - kSamplesPerLine - kPad);
    const std::int32_t shift = std::clamp(at.shift, -kPad, kPad);
    const std::uint8_t* codes = padded + kPad + shift;
    if (shift != at.shift) {
        // Not a shift that alignment makes: the nearest sample, index by index.
        for (std::size_t k = 0; k < kViewSamples; ++k) {
            const std::int32_t i = std::clamp(static_cast<std::int32_t>(k) + at.shift, 0, kSamplesPerLine - 1);
            padded[k] = packed.codes[static_cast<std::size_t>(i)];
        }
        codes = padded;
    }
    const SetUnpacking unpack = setUnpacking(packed, at.set);
    for (std::size_t k = 0; k < kViewSamples; k += 16) unpackSixteen(codes + k, unpack, view + k);
}

template <class L, std::size_t Passes, bool Luma>
[[gnu::always_inline]] inline void solveLanes(const SolveInputs& in, const FourLines& lines, SolvedPositions& out) {
    using F64 = typename L::F64;
    using I32 = typename L::I32;
    alignas(32) std::int32_t view[4][kViewSamples];
    std::int16_t startPhase[4];
    bool lumaSwitch[4];
    for (std::size_t i = 0; i < 4; ++i) {
        unpackView(*lines[i], view[i]);
        startPhase[i] = lines[i]->startPhase;
        lumaSwitch[i] = lines[i]->vSwitch != 0;
    }
    const bool burst = lines[0]->hasBurst != 0;  // without it no colour is solved
    const bool vSwitch = lines[0]->vSwitch != 0;

    const double scale = in.dfPAL * 1e-6 + 1.0;
    // The intervals come from four lanes, the eight of AVX-512 taking AVX2's four.
    using Four = std::conditional_t<L::count == 4, L, Lanes<4>>;
    const ChromaIntervals intervals = burst ? chromaIntervalsOn<Four>(in.sine, startPhase) : ChromaIntervals{};

    // What the steps below find for one group of positions k.. in lanes: the position phase
    // and the lines' phases, the chroma divisors (with a burst), U and V, each pass's luma.
    struct Colour {
        ChromaDivisors<L> divisors;
        I32 P;
        I32 phase[4];
        F64 U;
        F64 V;
        F64 Y[Passes];
    };
    const auto phasesAt = [&](I32 positions, Colour& colour) {
        const I32 P = positionPhaseOf<L>(scale, positions);
        colour.P = P;
#pragma GCC unroll 4
        for (std::size_t i = 0; i < 4; ++i) colour.phase[i] = samplePhaseOf<L>(startPhase[i], P);
    };
    const auto divisorsOf = [&](Colour& colour) { colour.divisors = divisorsAt<L>(intervals, colour.P); };
    const auto chromaAt = [&](std::int32_t k, Colour& colour) {
        colour.U = splat<L>(0.0);
        colour.V = splat<L>(0.0);
        if (burst) {
            I32 sample[4];
#pragma GCC unroll 4
            for (std::size_t i = 0; i < 4; ++i) sample[i] = loadInts<L>(view[i] + k);
            const ChromaLanes<L> chroma = chromaWith<L>(in.sine, colour.divisors, colour.phase, sample, vSwitch);
            colour.U = select<L>(chroma.solved, chroma.U, colour.U);
            colour.V = select<L>(chroma.solved, chroma.V, colour.V);
        }
    };
    const auto lumaAt = [&](std::size_t pass, std::int32_t k, Colour& colour) {
        const I32 qa = lumaPhaseOf<L>(colour.phase[pass], lumaSwitch[pass]);
        const I32 qb = lumaPhaseOf<L>(colour.phase[pass + 2], lumaSwitch[pass + 2]);
        colour.Y[pass] = recoverLumaOf<L>(in.sine, qa, loadInts<L>(view[pass] + k), qb, loadInts<L>(view[pass + 2] + k),
                                          colour.U, colour.V) - in.refBlank;
    };
    const auto pixelsAt = [&](std::int32_t k, const Colour& colour) {
        const F64 redTerm = redTermOf<L>(in.colour, colour.V);
        const F64 blueTerm = blueTermOf<L>(in.colour, colour.U);
#pragma GCC unroll 2
        for (std::size_t pass = 0; pass < Passes; ++pass) {
            storeInts<L>(out[pass].pixel.data() + k, pixelOf<L>(in.colour, colour.Y[pass], redTerm, blueTerm));
            // Y - refBlank truncated; INT32_MIN outside 32 bits, as the conversion gives it on
            // x86-64, so that every processor keeps the same luma.
            if constexpr (Luma) storeInts<L>(out[pass].luma.data() + k, truncOrMin<L>(colour.Y[pass]));
        }
    };

    // Positions 0..58, in lanes from 0: the last group of lanes may run into the spares. Each
    // step runs over every group before the next step starts: a step is a short chain of
    // dependent operations, and the processor overlaps many groups' chains, where one loop
    // doing all the steps of a group kept too few groups in flight.
    constexpr std::size_t kGroups = (kSamplesPerLine + L::count - 1) / L::count;
    Colour colours[kGroups];
    I32 positions = countFrom<L>(0) * 32;  // 32 k in every lane
    for (std::size_t g = 0; g < kGroups; ++g, positions = positions + 32 * L::count) phasesAt(positions, colours[g]);
    if (burst) {
        for (std::size_t g = 0; g < kGroups; ++g) divisorsOf(colours[g]);
    }
    for (std::size_t g = 0; g < kGroups; ++g) chromaAt(static_cast<std::int32_t>(g) * L::count, colours[g]);
    for (std::size_t pass = 0; pass < Passes; ++pass) {
        for (std::size_t g = 0; g < kGroups; ++g) lumaAt(pass, static_cast<std::int32_t>(g) * L::count, colours[g]);
    }
    for (std::size_t g = 0; g < kGroups; ++g) pixelsAt(static_cast<std::int32_t>(g) * L::count, colours[g]);
}

// One or two passes, with or without the luma, each its own compilation.
template <class L>
[[gnu::always_inline]] inline void solveLanes(const SolveInputs& in, const FourLines& lines, std::size_t passes,
                                              SolvedPositions& out) {
    if (passes == 1) {
        if (in.luma) {
            solveLanes<L, 1, true>(in, lines, out);
        } else {
            solveLanes<L, 1, false>(in, lines, out);
        }
    } else if (in.luma) {
        solveLanes<L, 2, true>(in, lines, out);
    } else {
        solveLanes<L, 2, false>(in, lines, out);
    }
}

}  // namespace
}  // namespace quorvix
