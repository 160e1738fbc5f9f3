// The adaptive live picture once a frame, on fields of the virtual grabber's test card: the
// field pass of the frame's two fields, the composition (cells and pixels), and the whole
// frame through the renderer with its worker and without; as frames per second and as a
// multiple of 25 frames a second, for mode 6's pattern and mode 3's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "base/Console.h"
#include "capture/CaptureSettings.h"
#include "capture/TransferLoop.h"
#include "decode/LineDecoder.h"
#include "render/AdaptiveRenderer.h"
#include "render/ModePictures.h"
#include "sim/VirtualGrabber.h"

namespace {

using namespace quorvix;

constexpr std::int32_t kFields = 32;  // stored: 0.64 s of the card, a whole period of either schedule

// The line store after kFields fields of the card in `runMode`'s schedule.
std::unique_ptr<LineDecoder> storedCard(std::int32_t runMode) {
    Console quiet(nullptr);
    std::string error;
    const std::unique_ptr<UsbLink> link = makeVirtualGrabber(*parseSimOptions("=card"), true, error);
    const CaptureSettings capture = captureSettingsFor(runMode);
    std::unique_ptr<LineDecoder> decoder = LineDecoder::create(capture.secondSetOffset);
    TransferLoop loop(*link, quiet, quiet, steadyReportClock(), LoopOutput::Quiet);
    if (!decoder || loop.start(capture.bytes()) != StartResult::Streaming) return nullptr;
    LoopHooks hooks;
    hooks.packetSink = [&decoder](LinePacket packet, const PacketPlace& place) { decodeLinePacket(*decoder, packet, place); };
    hooks.pump = [] { return false; };
    hooks.dfPAL = [&decoder] { return decoder->dfPAL(); };
    loop.run(hooks, static_cast<std::uint64_t>(std::ceil(kFields * 0.02 * kBuffersPerSecond)) + 1);
    return decoder;
}

// The stored fields over and over, line by line as the transfer loop hands them on.
struct CardFields {
    explicit CardFields(std::int32_t runMode) : decoder(storedCard(runMode)) {}
    // One frame's two fields; true when the renderer made a frame.
    bool feedFrame(AdaptiveRenderer& renderer, Picture& picture) {
        bool framed = false;
        for (int f = 0; f < 2; ++f, field = (field + 1) % kFields) {
            const std::int32_t lines = (field & 1) != 0 ? 312 : 313;
            for (std::int32_t line = 0; line < lines; ++line) {
                const PacketPlace place{field, line, 0, 0, 1489, 0};
                framed = renderer.lineStored(place, picture) || framed;
            }
        }
        return framed;
    }
    std::unique_ptr<LineDecoder> decoder;
    std::int32_t field = 0;
};

void reportFrames(benchmark::State& state) {
    const auto frames = static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(frames / 25.0, benchmark::Counter::kIsRate);
}

// The whole frame: two fields' passes and the composition, threaded (the run's way) or on the
// calling thread (--deterministic).
void adaptiveFrame(benchmark::State& state) {
    const auto runMode = static_cast<std::int32_t>(state.range(0));
    const bool threaded = state.range(1) != 0;
    CardFields fields(runMode);
    if (!fields.decoder) {
        state.SkipWithError("no card stream");
        return;
    }
    AdaptiveRenderer renderer(*adaptivePattern(runMode), *fields.decoder, ImageAdjust{},
                              AdaptiveOptions{.deterministic = !threaded});
    Picture picture = *blankPicture(runMode, true);
    for (int warm = 0; warm < kFields; ++warm) fields.feedFrame(renderer, picture);
    for (auto _ : state) benchmark::DoNotOptimize(fields.feedFrame(renderer, picture));
    reportFrames(state);
}
BENCHMARK(adaptiveFrame)
    ->ArgsProduct({{6, 3}, {0, 1}})
    ->ArgNames({"mode", "threaded"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The composition alone (cells, then pixels), on cells that two frames' fields filled.
void adaptiveComposition(benchmark::State& state) {
    const auto runMode = static_cast<std::int32_t>(state.range(0));
    CardFields fields(runMode);
    if (!fields.decoder) {
        state.SkipWithError("no card stream");
        return;
    }
    const AdaptivePattern& pattern = *adaptivePattern(runMode);
    AdaptiveRenderer renderer(pattern, *fields.decoder, ImageAdjust{}, AdaptiveOptions{.deterministic = true});
    Picture picture = *blankPicture(runMode, true);
    for (int warm = 0; warm < kFields; ++warm) fields.feedFrame(renderer, picture);
    AdaptiveCells cells(pattern);
    AdaptiveFrame frame(pattern);
    AdaptiveField field;
    const ColourFactors colour = colourFactors(ImageAdjust{});
    for (std::int32_t f = 0; f < kFields; ++f) {
        field.slot = f;
        field.parity = f & 1;
        field.index = f;
        const FieldInputs inputs = fieldInputs(*fields.decoder, fields.decoder->dfPAL(), 1489.0);
        for (std::int32_t line = 0; line < kFieldLines; ++line) readFieldLine(pattern, inputs, field, line + kFirstPictureLine);
        cells.testLines(field, CellParameters{}, 0, kFieldLines);
        cells.decideAndUpdate(field, 0, kFieldLines);
        cells.finishField(field);
    }
    for (auto _ : state) {
        frame.prepare(cells);
        frame.cellRows(cells, 0, kPictureRows);
        frame.pixelRows(cells, colour, picture, 0, picture.height());
        benchmark::DoNotOptimize(picture.pixel(100, 100));
    }
    reportFrames(state);
}
BENCHMARK(adaptiveComposition)->Arg(6)->Arg(3)->ArgName("mode")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
