// The video writer's rate, frames per second through the whole writer (copy, queue, colour
// conversion, encoder, muxer, file), per container at each mode's picture size, and as a
// multiple of the 25 frames a second a run presents.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Console.h"
#include "video/VideoWriter.h"

namespace quorvix {
namespace {

constexpr double kFramesPerSecond = 25.0;
constexpr int kFramesPerVideo = 50;  // a 2 s video, made whole (create to finish) each iteration
constexpr int kPictures = 4;

const char* const kExtensions[] = {".mkv", ".mp4", ".y4m"};

struct ModeSize {
    std::int32_t width;
    std::int32_t height;
    PixelAspect aspect;
};
// Picture sizes by mode: 0; 1; 2 and 3; 4 to 6.
ModeSize modeSize(std::int64_t mode) {
    if (mode == 0) return {1888, 576, {16, 39}};
    if (mode == 1) return {944, 576, {32, 39}};
    if (mode <= 3) return {944, 573, {32, 39}};
    return {472, 573, {64, 39}};
}

// Pictures like decoded ones: smooth colour with a little noise, a different one each frame.
std::vector<Picture> makePictures(const ModeSize& size) {
    std::vector<Picture> pictures(kPictures, Picture(size.width, size.height, size.aspect));
    std::uint32_t noise = 12345;
    for (int n = 0; n < kPictures; ++n) {
        Picture& picture = pictures[static_cast<std::size_t>(n)];
        for (std::int32_t y = 0; y < size.height; ++y) {
            for (std::int32_t x = 0; x < size.width; ++x) {
                noise = noise * 1103515245u + 12345u;
                const std::uint32_t grain = (noise >> 28) & 7u;
                const auto r = static_cast<std::uint32_t>((x + 13 * n) * 200 / size.width) + grain;
                const auto g = static_cast<std::uint32_t>(y * 200 / size.height) + grain;
                const auto b = static_cast<std::uint32_t>(((x + y) / 4 + 9 * n) & 127) + grain;
                picture.putPixel(x, y, (r << 16) | (g << 8) | b);
            }
        }
    }
    return pictures;
}

// Arguments: container (0 .mkv, 1 .mp4, 2 .y4m), mode.
void writeVideo(benchmark::State& state) {
    const ModeSize size = modeSize(state.range(1));
    const auto pictures = makePictures(size);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorvix-bench-video-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (std::string("bench") + kExtensions[state.range(0)])).string();
    std::FILE* sink = std::fopen("/dev/null", "w");
    Console quiet(sink);
    std::int64_t frames = 0;
    for (auto _ : state) {
        std::string error;
        // Unpaced: the run waits for the writer, so the rate is the writer's own.
        auto writer = VideoWriter::create({path, size.width, size.height, size.aspect, false}, quiet, error);
        if (!writer) {
            state.SkipWithError(error.c_str());
            break;
        }
        std::uint64_t slot = 0;
        for (int n = 0; n < kFramesPerVideo; ++n) {
            const Picture& picture = pictures[static_cast<std::size_t>(n % kPictures)];
            if (n + 1 < kFramesPerVideo) {
                writer->write(picture, slot);
            } else {
                writer->finish(picture, slot);
            }
            slot += 16384 / 25 + 1;
        }
        frames += kFramesPerVideo;
    }
    std::fclose(sink);
    std::filesystem::remove_all(folder);
    const auto total = static_cast<double>(frames);
    state.counters["frames_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(total / kFramesPerSecond, benchmark::Counter::kIsRate);
}

BENCHMARK(writeVideo)
    ->ArgNames({"container", "mode"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quorvix

BENCHMARK_MAIN();
