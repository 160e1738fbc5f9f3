// The camera's own work per frame, at each mode's picture size, as frames per second and as a
// multiple of the 25 a second a run presents: the run's thread handing a picture over
// (CameraFrames: a copy into a buffer of the camera's), and PipeWire's thread converting it into
// a stream buffer in each format the camera offers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "camera/CameraFormat.h"
#include "camera/CameraFrames.h"

namespace quorvix {
namespace {

constexpr double kFramesPerSecond = 25.0;

struct Size {
    std::int32_t width;
    std::int32_t height;
};
// Picture sizes by mode: 0; 1; 2 and 3; 4 to 6.
Size modeSize(std::int64_t mode) {
    if (mode == 0) return {1888, 576};
    if (mode == 1) return {944, 576};
    if (mode <= 3) return {944, 573};
    return {472, 573};
}

// Smooth colour with a little grain, as decoded pictures are.
std::vector<std::uint32_t> makePicture(Size size) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    std::uint32_t noise = 12345;
    for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const std::uint32_t grain = (noise >> 28) & 7u;
            const auto r = static_cast<std::uint32_t>(x * 200 / size.width) + grain;
            const auto g = static_cast<std::uint32_t>(y * 200 / size.height) + grain;
            const auto b = static_cast<std::uint32_t>(((x + y) / 4) & 127) + grain;
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) + static_cast<std::size_t>(x)] =
                (r << 16) | (g << 8) | b;
        }
    }
    return pixels;
}

void rates(benchmark::State& state, std::int64_t frames) {
    const auto total = static_cast<double>(frames);
    state.counters["frames_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(total / kFramesPerSecond, benchmark::Counter::kIsRate);
}

// Argument: mode.
void handOver(benchmark::State& state) {
    const Size size = modeSize(state.range(0));
    const std::vector<std::uint32_t> picture = makePicture(size);
    CameraFrames frames(picture.size());
    std::uint64_t slot = 0;
    for (auto _ : state) {
        frames.publish(picture, slot += 655);
        benchmark::DoNotOptimize(frames.takeNext());
    }
    rates(state, static_cast<std::int64_t>(state.iterations()));
}

// Arguments: format (its index in kCameraPixelFormats), mode.
void convert(benchmark::State& state) {
    const CameraPixelFormat format = kCameraPixelFormats[static_cast<std::size_t>(state.range(0))];
    const Size size = modeSize(state.range(1));
    const std::vector<std::uint32_t> picture = makePicture(size);
    const std::size_t stride = cameraFrameStride(format, size.width);
    std::vector<std::uint8_t> frame(stride * static_cast<std::size_t>(size.height));
    for (auto _ : state) {
        convertToCameraFrame(picture, size.width, size.height, format, frame, stride);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(cameraPixelFormatName(format));
    rates(state, static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(handOver)->ArgNames({"mode"})->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(convert)
    ->ArgNames({"format", "mode"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 4}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace quorvix

BENCHMARK_MAIN();
