// What --video costs a whole run on the virtual grabber, per container, against the same run
// without it. Unpaced (a conversion): how many times real time the run goes, and how much
// longer it takes with the video. Paced (a live run, which takes its stream time whatever it
// does): the CPU time the process spends per second of stream, and the frames dropped, which a
// live run shows when the writer cannot keep up. And what the FFmpeg libraries would cost every
// start of the program if it linked them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/QuorvixRun.h"
#include "base/Console.h"
#include "tests/support/ProgramRun.h"

namespace quorvix {
namespace {

const char* const kExtensions[] = {".mkv", ".mp4", ".y4m"};

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct RunCost {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long dropped = 0;
};

// One run of `mode` on the virtual grabber for `streamSeconds`; with `video`, into that file.
RunCost runOnce(int mode, bool paced, double streamSeconds, const std::string& video) {
    std::vector<std::string> args{std::to_string(mode), "--sim=ball", "--headless",
                                  "--duration=" + std::to_string(streamSeconds)};
    if (!paced) args.emplace_back("--unpaced");
    if (!video.empty()) {
        args.push_back("--video=" + video);
        args.emplace_back("-y");  // each iteration writes the same file again
    }
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* errorsFile = open_memstream(&text, &size);
    std::FILE* nothing = std::fopen("/dev/null", "w");
    RunCost cost;
    {
        Console out(nothing);
        Console errors(errorsFile);
        const double cpuBefore = processCpuSeconds();
        const auto before = std::chrono::steady_clock::now();
        const int status = quorvixMain(args, out, errors);
        cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        cost.cpuSeconds = processCpuSeconds() - cpuBefore;
        if (status != 0) std::fprintf(stderr, "run ended with status %d\n", status);
    }
    std::fclose(nothing);
    std::fclose(errorsFile);
    std::smatch match;
    const std::string printed(text, size);
    std::free(text);
    if (std::regex_search(printed, match, std::regex(R"(frames written, (\d+) dropped)"))) {
        cost.dropped = std::stol(match[1]);
    }
    return cost;
}

// Arguments: container (0 .mkv, 1 .mp4, 2 .y4m), mode, paced (0 or 1). Each iteration runs
// the same stream once without the video and once with it; only the second is timed.
void runWithVideo(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(1));
    const bool paced = state.range(2) != 0;
    const double streamSeconds = paced ? 1.0 : 2.0;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorvix-bench-run-video-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string video = (folder / (std::string("run") + kExtensions[state.range(0)])).string();
    RunCost without;
    RunCost with;
    for (auto _ : state) {
        state.PauseTiming();
        const RunCost plain = runOnce(mode, paced, streamSeconds, "");
        state.ResumeTiming();
        const RunCost withVideo = runOnce(mode, paced, streamSeconds, video);
        state.SetIterationTime(withVideo.wallSeconds);
        without.wallSeconds += plain.wallSeconds;
        without.cpuSeconds += plain.cpuSeconds;
        with.wallSeconds += withVideo.wallSeconds;
        with.cpuSeconds += withVideo.cpuSeconds;
        with.dropped += withVideo.dropped;
    }
    std::filesystem::remove_all(folder);
    const auto iterations = static_cast<double>(state.iterations());
    const double stream = streamSeconds * iterations;
    state.counters["x_realtime"] = stream / with.wallSeconds;
    state.counters["x_realtime_without"] = stream / without.wallSeconds;
    state.counters["time_ratio"] = with.wallSeconds / without.wallSeconds;  // how much longer with the video
    state.counters["cpu_per_stream_s"] = with.cpuSeconds / stream;
    state.counters["cpu_per_stream_s_without"] = without.cpuSeconds / stream;
    state.counters["dropped"] = static_cast<double>(with.dropped) / iterations;
}

BENCHMARK(runWithVideo)
    ->ArgNames({"container", "mode", "paced"})
    ->ArgsProduct({{0, 1, 2}, {0, 3, 6}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(runWithVideo)
    ->ArgNames({"container", "mode", "paced"})
    ->ArgsProduct({{0, 1, 2}, {0, 3, 6}, {1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// `quorvix --version` started with the FFmpeg libraries preloaded (1), which loads and
// relocates them and the libraries they pull in as linking them would, or without (0): the
// difference is what video/ saves each start by opening them only when a run makes a video
// (some 25 ms when this was written: about 30 ms a start against 5.5 ms).
void programStart(benchmark::State& state) {
    const bool preloaded = state.range(0) != 0;
    std::vector<std::string> env;
    if (preloaded) env.push_back("LD_PRELOAD=" QUORVIX_FFMPEG_PRELOAD);
    double seconds = 0;
    for (auto _ : state) {
        const auto before = std::chrono::steady_clock::now();
        const test::ProgramResult run = test::runQuorvix({"--version"}, 10.0, env);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        // The loader only warns (on standard error) about a library it cannot preload.
        if (run.exitStatus != 0 || !run.err.empty()) {
            state.SkipWithError(("the start failed: " + run.err).c_str());
            break;
        }
    }
    // How many frame times of a live run one start takes.
    state.counters["frame_times"] = 25.0 * seconds / static_cast<double>(state.iterations());
}

BENCHMARK(programStart)->ArgName("ffmpeg_preloaded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvix

BENCHMARK_MAIN();
