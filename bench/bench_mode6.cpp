// Mode 6 once a frame: the decode of one frame's 682 jobs (as one worker would run them all,
// and on one or two worker threads through the job queue) and one view pass's composition,
// as frames per second and as a multiple of 25 frames/s.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "decode/LineDecoder.h"
#include "render/ModePictures.h"
#include "render/Mode6Decode.h"
#include "render/Mode6JobQueue.h"
#include "render/Mode6Pipeline.h"
#include "render/Mode6Jobs.h"
#include "render/Mode6Planes.h"
#include "render/Mode6Views.h"

namespace {

using namespace quorvix;

constexpr std::int32_t kSecondSetOffset = 15;  // mode 6 sends two 4-bit sets

// A store of lines with a burst, a colour subcarrier on grey and a moving sampling position.
struct PreparedFields {
    explicit PreparedFields(std::int32_t slots = 16)
        : decoderOwner(LineDecoder::create(kSecondSetOffset)), decoder(*decoderOwner) {
        status.refBlank.store(1489);
        for (std::int32_t slot = 0; slot < slots; ++slot) {
            for (std::int32_t line = 0; line < LineStore::kLines; ++line) {
                LineRecord& record = decoder.store.at(slot, line);
                record.hasBurst = 1;
                record.vSwitch = static_cast<std::uint8_t>(line & 1);
                record.samplePosition = static_cast<std::uint8_t>((slot * 7) & 31);
                record.burstPhase = static_cast<std::int16_t>(slot * 9000 + line * 40000);
                record.row = (slot & 1) + line * 2 - 44;
                // Two 4-bit sets around 2200 (gain 4, offset 1792).
                record.packed.fourBit = 1;
                record.packed.scale = 0x47;
                for (std::size_t k = 0; k < record.packed.codes.size(); ++k) {
                    const double t = static_cast<double>(k) * 1.7 + slot * 0.9 + line * 0.05;
                    const auto low = static_cast<std::uint8_t>(7.5 + 7.0 * std::sin(t));
                    const auto high = static_cast<std::uint8_t>(7.5 + 7.0 * std::cos(t));
                    record.packed.codes[k] = static_cast<std::uint8_t>(low | high << 4);
                }
            }
        }
    }
    LiveStreamValues live() const { return {status.refBlank, packetCount}; }

    DeviceStatus status;
    std::atomic<std::int32_t> packetCount{0};
    std::unique_ptr<LineDecoder> decoderOwner;
    LineDecoder& decoder;
};

void reportFrames(benchmark::State& state) {
    const auto frames = static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(frames / 25.0, benchmark::Counter::kIsRate);
}

// A whole-ring hand-out after a jump of the field numbers (about 174 000 jobs, which
// --deterministic runs in one view pass) is some 256 of these frames: 256 / (25 x_realtime)
// seconds, against the 0.26 s of lines (4096) the device's FIFO holds; at the 71 x real time
// measured when this was written, 0.14 s.
void decodeFrame(benchmark::State& state) {
    const PreparedFields fields;
    const ImageAdjust adjust;
    const Mode6Source source{fields.decoder, adjust, fields.live()};
    const auto planes = std::make_unique<Mode6Planes>();
    for (auto _ : state) {
        // The hand-out of the view pass at s = 9: jobs 1044..2067, of which slot 3 decodes.
        JobCounters counters{handOutLimit(7), handOutLimit(9)};
        while (const std::optional<Job> job = takeJob(counters)) {
            decodeQuadLine(source, *planes, job->slot, job->line);
            decodePairLine(source, *planes, job->slot, job->line);
        }
        benchmark::DoNotOptimize(planes->quadRgb.load(1000));
    }
    reportFrames(state);
}
BENCHMARK(decodeFrame)->Unit(benchmark::kMillisecond);

// Frame after frame of the pipeline's hand-outs (two field slots each, one of them decoding),
// taken by `workers` threads through the job queue as the pipeline's workers take them; the
// main thread drains, composes view 8 when `compose` is 1, and hands out, as the view pass
// does. With 2 workers the rate shows how the decode scales.
void workerFrames(benchmark::State& state) {
    const auto workers = static_cast<int>(state.range(0));
    const bool compose = state.range(1) != 0;
    Picture window = *blankPicture(6);
    const PreparedFields fields(LineStore::kSlots);
    const ImageAdjust adjust;
    const Mode6Source source{fields.decoder, adjust, fields.live()};
    const auto planes = std::make_unique<Mode6Planes>();
    Console console(stderr);  // the queue prints only in the start-up period, which this skips
    Mode6JobQueue queue;
    std::vector<std::thread> threads;
    for (int index = 0; index < workers; ++index) {
        threads.emplace_back([&, index] {
            for (;;) {
                const Mode6JobQueue::Step step = queue.workerStep(index, kStartUpPackets + 1, console, jobDecodes);
                if (step.stop) return;
                if (step.job) {
                    decodeQuadLine(source, *planes, step.job->slot, step.job->line);
                    decodePairLine(source, *planes, step.job->slot, step.job->line);
                } else {
                    queue.waitForWake(index);
                }
            }
        });
    }
    std::int32_t s = 9;
    queue.handOut(handOutLimit(s));
    for (auto _ : state) {
        if (queue.drainPending()) queue.waitIdle();
        if (compose) composeView(*planes, kViewPair, window);
        s = LineStore::wrapSlot(s + 2);
        queue.handOut(handOutLimit(s));
    }
    if (queue.drainPending()) queue.waitIdle();
    queue.stop();
    for (std::thread& thread : threads) thread.join();
    reportFrames(state);
}
BENCHMARK(workerFrames)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"workers", "compose"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The view pass over the planes of one frame's decode. Moving: decoded once onto black planes,
// so every cell's luma changed and every pixel is blended; still: decoded twice, so nothing
// changed and the pixels are quadRgb's.
void viewPass(benchmark::State& state) {
    const PreparedFields fields;
    const ImageAdjust adjust;
    const auto planes = std::make_unique<Mode6Planes>();
    for (int decode = 0; decode < (state.range(1) != 0 ? 2 : 1); ++decode) {
        for (std::int32_t line = 0; line <= kLastJobLine; ++line) {
            decodeQuadLine(Mode6Source{fields.decoder, adjust, fields.live()}, *planes, 3, line);
            decodePairLine(Mode6Source{fields.decoder, adjust, fields.live()}, *planes, 3, line);
        }
    }
    Picture window = *blankPicture(6);
    std::int32_t view = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        view = selectView(ViewKeys{}, view);
        composeView(*planes, view, window);
        benchmark::DoNotOptimize(window.pixel(0, 0));
    }
    reportFrames(state);
}
BENCHMARK(viewPass)
    ->ArgsProduct({{kViewPair, kViewFullFrame}, {0, 1}})
    ->ArgNames({"view", "still"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
