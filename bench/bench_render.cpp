// Cost of drawing one picture line in modes 0 to 5 from a prepared line store, as lines per
// second and as a multiple of the PAL line rate (15 625 lines a second).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "decode/SineTable.h"
#include "render/AccumulatingRenderer.h"
#include "render/ModePictures.h"

namespace {

using namespace quorvix;

constexpr double kLineRate = 15625.0;
constexpr std::int32_t kDrawingSlot[6] = {4, 5, 13, 8, 14, 12};

// Every picture line of the four records a drawing field combines: bursts spread over the
// cycle, sampling positions that vary from field to field, samples of a busy pattern.
void prepare(LineStore& store, const FieldPlan& plan) {
    std::uint32_t noise = 12345;
    for (std::int32_t line = 22; line <= 309; ++line) {
        for (std::size_t i = 0; i < plan.slots.size(); ++i) {
            LineRecord& r = store.at(plan.slots[i], line);
            r.hasBurst = 1;
            r.vSwitch = static_cast<std::uint8_t>(line & 1);
            r.samplePosition = static_cast<std::uint8_t>((i * 9 + static_cast<std::size_t>(line)) & 31);
            r.burstPhase = static_cast<std::int16_t>(i * 16384 + static_cast<std::size_t>(line) * 37);
            r.row = (plan.slots[i] & 1) + line * 2 - 44;
            // Two 4-bit sets (gain 4, offset 768), as modes 2, 3 and 5 need.
            r.packed.fourBit = 1;
            r.packed.scale = 0x43;
            for (std::uint8_t& code : r.packed.codes) {
                noise = noise * 1103515245u + 12345u;
                code = static_cast<std::uint8_t>(noise >> 24);
            }
        }
    }
}

void BM_DrawLine(benchmark::State& state) {
    const auto runMode = static_cast<std::int32_t>(state.range(0));
    const AccumulatingMode& mode = kAccumulatingModes[static_cast<std::size_t>(runMode)];
    const ModePicture& picture = kModePictures[static_cast<std::size_t>(runMode)];
    SineTable sine;
    buildSineTable(sine);
    LineStore store;
    if (!store.allocate()) {
        state.SkipWithError("cannot allocate the line store");
        return;
    }
    const FieldPlan plan = planField(mode, kDrawingSlot[runMode]);
    prepare(store, plan);
    Picture window(picture.width, picture.height);
    const ImageAdjust adjust;
    const DrawInputs inputs{sine, adjust, 3.5, 300.0, 16};

    std::int32_t line = 22;
    for (auto _ : state) {
        drawLine(mode, plan, line, store, inputs, window);
        benchmark::ClobberMemory();
        line = line == 309 ? 22 : line + 1;
    }
    const auto lines = static_cast<double>(state.iterations());
    state.counters["lines_per_s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(lines / kLineRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawLine)->DenseRange(0, 5)->ArgName("mode");

}  // namespace

BENCHMARK_MAIN();
