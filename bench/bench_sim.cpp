// The virtual grabber's packet rate, unpaced, as a multiple of the PAL line rate: it must
// stay far above real time so that it never limits a decode benchmark.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "capture/CaptureSettings.h"
#include "sim/VirtualDevice.h"

namespace quorvix {
namespace {

constexpr double kLinesPerSecond = 15625.0;

// Arguments: mode, eps (ppm), noise (ADC units), scene (0 card, 1 ball).
void simulatePackets(benchmark::State& state) {
    SimOptions options;
    const auto mode = static_cast<std::int32_t>(state.range(0));
    options.eps = static_cast<double>(state.range(1));
    options.noise = static_cast<double>(state.range(2));
    std::string error;
    VirtualDevice device(options, *loadScene(state.range(3) ? "ball" : "card", error));
    device.settingsTransfer(captureSettingsFor(mode));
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
