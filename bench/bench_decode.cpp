// decodeLinePacket per line, against the 15 625 lines a second of the video.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "decode/LineDecoder.h"
#include "decode/PositionSolve.h"

namespace {

using quorvix::kPacketBytes;

// One frame of packets with random samples and burst words, on lines 0..312.
std::vector<std::array<std::uint8_t, kPacketBytes>> framePackets() {
    // A fixed seed gives the same packets on every run, so that timings can be compared.
    std::mt19937 random(5);
    std::vector<std::array<std::uint8_t, kPacketBytes>> packets(625);
    for (auto& packet : packets) {
        for (auto& b : packet) {
            b = static_cast<std::uint8_t>(random());
        }
        // A random first byte may lack the valid bit, so it is set; the other bits stay random.
        packet[0] |= quorvix::kFlagValid;
    }
    return packets;
}

void decodeLines(benchmark::State& state) {
    const auto packets = framePackets();
    const std::unique_ptr<quorvix::LineDecoder> decoder = quorvix::LineDecoder::create(static_cast<std::int32_t>(state.range(0)));
    std::size_t next = 0;
    quorvix::PacketPlace place;
    for (auto _ : state) {
        const quorvix::LinePacket packet{std::span<const std::uint8_t, kPacketBytes>(packets[next])};
        quorvix::decodeLinePacket(*decoder, packet, place);
        if (++next == packets.size()) {
            next = 0;
        }
        if (++place.lineInField == 313) {
            place.lineInField = 0;
            place.slot = quorvix::LineStore::wrapSlot(place.slot + 1);
        }
    }
    benchmark::DoNotOptimize(decoder->dfPAL());
    const auto lines = static_cast<double>(state.iterations());
    state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(lines / 15625.0, benchmark::Counter::kIsRate);
}

// 15 is the offset mode 6 uses for its second 4-bit set.
BENCHMARK(decodeLines)->Arg(0)->Arg(15)->ArgName("secondSetOffset");

// The colour solve of one line (59 positions) on each lane path, one or two passes, as
// positions per second: four aligned lines of random codes with a wide spread of phases.
// The solve's rate as it was when its orders were chosen: each step over every group of lanes
// before the next (decode/PositionSolveLanes.h) some 30 % above one loop doing all the steps
// of a group; the plain path's two vectors side by side some 8 % above one on x86-64.
void solveLine(benchmark::State& state) {
    const auto path = static_cast<quorvix::LanePath>(state.range(0));
    const auto passes = static_cast<std::size_t>(state.range(1));
    // Running instructions the processor lacks would end the whole program, so such a path is
    // reported as skipped, and the return keeps the timed loop from being entered.
    if (!quorvix::lanePathRuns(path)) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    quorvix::SineTable sine;
    quorvix::buildSineTable(sine);
    std::mt19937 random(11);
    std::array<quorvix::LineRecord, 4> lines{};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        quorvix::LineRecord& r = lines[i];
        r.hasBurst = 1;
        r.vSwitch = static_cast<std::uint8_t>(i & 1);
        // The phases lie a quarter of the 16-bit range apart and wrap: 1000, 17384, -31768,
        // -15384.
        r.startPhase = static_cast<std::int16_t>(i * 16384 + 1000);
        r.packed.fourBit = 1;
        r.packed.scale = 0x43;
        for (auto& code : r.packed.codes) code = static_cast<std::uint8_t>(random());
        // The view points back at its own record, so the array has to stay in place while the
        // solve uses it.
        r.samplePtr = quorvix::SampleView{&r, 0, 0};
    }
    const quorvix::FourLines four{&lines[0], &lines[1], &lines[2], &lines[3]};
    const quorvix::SolveInputs inputs{sine, quorvix::colourFactors(quorvix::ImageAdjust{}), 3.5, 300.0};
    quorvix::SolvedPositions out{};
    for (auto _ : state) {
        quorvix::solvePositionsOn(path, inputs, four, passes, out);
        benchmark::DoNotOptimize(out);
    }
    // One iteration solves a whole line, so 1000 iterations count as 59000 positions.
    state.counters["positions/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * quorvix::kSamplesPerLine, benchmark::Counter::kIsRate);
}
// Three paths times two pass counts give six runs; 0, 1 and 2 are the LanePath values in their
// declared order.
BENCHMARK(solveLine)->ArgsProduct({{0, 1, 2}, {1, 2}})->ArgNames({"path", "passes"});

}  // namespace

BENCHMARK_MAIN();
