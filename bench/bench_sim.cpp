// The virtual grabber's packet rate, unpaced, as a multiple of the PAL line rate: it must
// stay far above real time so that it never limits a decode benchmark.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sim/VirtualDevice.h"

namespace quorvix {
namespace {

constexpr double kLinesPerSecond = 15625.0;

std::array<std::uint8_t, 24> settingsFor(std::int32_t mode) {
    const std::int32_t offset = (mode == 2 || mode == 3) ? 16 : (mode == 5 || mode == 6) ? 15 : 0;
    const std::int32_t words[6] = {1, 0, offset == 0 ? 4096 : 0, -8, mode, offset};
    std::array<std::uint8_t, 24> bytes{};
    for (std::size_t w = 0; w < 6; ++w)
        for (std::size_t b = 0; b < 4; ++b)
            bytes[4 * w + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(words[w]) >> (8 * b));
    return bytes;
}

// Arguments: mode, eps (ppm), noise (ADC units), scene (0 card, 1 ball).
void simulatePackets(benchmark::State& state) {
    SimOptions options;
    const auto mode = static_cast<std::int32_t>(state.range(0));
    options.eps = static_cast<double>(state.range(1));
    options.noise = static_cast<double>(state.range(2));
    std::string error;
    VirtualDevice device(options, *loadScene(state.range(3) ? "ball" : "card", error));
    const auto settings = settingsFor(mode);
    device.control(0x21, 123, 77, 88, settings);
    std::vector<std::uint8_t> buffer(65536);
    std::int64_t slots = 0;
    for (auto _ : state) {
        device.fillSlots(buffer);
        benchmark::DoNotOptimize(buffer.data());
        slots += 1024;
    }
    state.SetItemsProcessed(slots);
    // 16384 slots carry 15625 lines: lines per second of device time over real time.
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(slots) * kLinesPerSecond / 16384.0 / kLinesPerSecond,
                                                     benchmark::Counter::kIsRate);
}

BENCHMARK(simulatePackets)
    ->ArgNames({"mode", "eps", "noise", "ball"})
    ->Args({0, 0, 0, 0})
    ->Args({0, 20, 0, 0})
    ->Args({0, 20, 4, 0})
    ->Args({2, 0, 0, 0})
    ->Args({2, 20, 4, 0})
    ->Args({6, 5, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvix

BENCHMARK_MAIN();
