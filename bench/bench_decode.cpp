// decodeLinePacket per line, against the 15 625 lines a second of the video.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "decode/LineDecoder.h"

namespace {

using quorvix::kPacketBytes;

// One frame of packets with random samples and burst words, on lines 0..312.
std::vector<std::array<std::uint8_t, kPacketBytes>> framePackets() {
    std::mt19937 random(5);
    std::vector<std::array<std::uint8_t, kPacketBytes>> packets(625);
    for (auto& packet : packets) {
        for (auto& b : packet) {
            b = static_cast<std::uint8_t>(random());
        }
        packet[0] |= quorvix::kFlagValid;
    }
    return packets;
}

void decodeLines(benchmark::State& state) {
    const auto packets = framePackets();
    quorvix::LineDecoder decoder(static_cast<std::int32_t>(state.range(0)));
    std::size_t next = 0;
    quorvix::PacketPlace place;
    for (auto _ : state) {
        const quorvix::LinePacket packet{std::span<const std::uint8_t, kPacketBytes>(packets[next])};
        benchmark::DoNotOptimize(quorvix::decodeLinePacket(decoder, packet, place));
        if (++next == packets.size()) {
            next = 0;
        }
        if (++place.lineInField == 313) {
            place.lineInField = 0;
            place.slot = (place.slot + 1) & 0x1FF;
        }
    }
    benchmark::DoNotOptimize(decoder.dfPAL());
    const auto lines = static_cast<double>(state.iterations());
    state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(lines / 15625.0, benchmark::Counter::kIsRate);
}

BENCHMARK(decodeLines)->Arg(0)->Arg(15)->ArgName("secondSetOffset");

}  // namespace

BENCHMARK_MAIN();
