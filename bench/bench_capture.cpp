// The transfer loop's own cost: the buffer scan, and whole replays through the loop with a sink
// that does nothing, against the stream's 16 buffers a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "capture/ReplayLink.h"
#include "capture/StreamFile.h"
#include "capture/TransferLoop.h"

namespace {

using namespace quorvix;

// One buffer of 1024 valid lines: fields of 312 and 313 lines, each start with a status block.
std::vector<std::uint8_t> lineBuffer(std::size_t firstLine) {
    // Bytes other than each packet's first keep this filler; the loop below writes the flags over
    // byte 0 of each packet.
    std::vector<std::uint8_t> buffer(kTransferBytes, 0x55);
    for (std::size_t i = 0; i < 1024; ++i) {
        const std::size_t line = (firstLine + i) % 625;
        buffer[i * kPacketBytes] = (line == 0 || line == 312) ? (kFlagValid | kFlagFieldStart) : kFlagValid;
    }
    return buffer;
}

// A link that never gets used: the scan alone needs none.
class NoLink : public UsbLink {
public:
    void init() override {}
    void findBusses() override {}
    void findDevices() override {}
    std::vector<UsbBus> busses() override { return {}; }
    std::optional<UsbHandle> open(const UsbDevice&) override { return std::nullopt; }
    int setConfiguration(UsbHandle, int) override { return 0; }
    int claimInterface(UsbHandle, int) override { return 0; }
    int controlMsg(UsbHandle, int, int, int, int, std::span<const std::uint8_t>, int) override { return 0; }
    UsbContext bulkSetupAsync(UsbHandle, int) override { return 0; }
    int submitAsync(UsbContext, std::span<std::uint8_t>) override { return 0; }
    // Reports a timeout, so no transfer ever appears to have completed.
    int reapAsync(UsbContext, int) override { return kUsbErrorTimeout; }
    void freeAsync(UsbContext) override {}
};

void scanBuffers(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> buffers;
    for (std::size_t i = 0; i < 625; ++i) buffers.push_back(lineBuffer(i * 1024));
    std::FILE* sinkFile = std::fopen("/dev/null", "w");
    Console console(sinkFile);
    NoLink link;
    TransferLoop loop(link, console, console);
    std::uint32_t seen = 0;
    // Summing the flags makes the result depend on each packet handed over, and DoNotOptimize
    // below keeps the sum alive.
    const PacketSink sink = [&seen](LinePacket packet, const PacketPlace&) { seen += packet.flags(); };
    std::size_t next = 0;
    for (auto _ : state) {
        loop.scan(buffers[next], sink);
        benchmark::DoNotOptimize(seen);
        next = (next + 1) % buffers.size();
    }
    std::fclose(sinkFile);
    const auto scanned = static_cast<double>(state.iterations());
    state.counters["buffers/s"] = benchmark::Counter(scanned, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(scanned / kBuffersPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(scanBuffers);

void replayUnpaced(benchmark::State& state) {
    constexpr int kBuffers = 64;
    const std::string path = (std::filesystem::temp_directory_path() / "quorvix-bench-capture.qvx").string();
    {
        std::string error;
        auto recorder = StreamRecorder::create(path, CaptureSettings{}.bytes(), error);
        // Consecutive first lines make the 64 buffers one unbroken stream of 65536 lines: 104
        // whole frames and 536 lines more.
        for (int i = 0; i < kBuffers; ++i) recorder->write(lineBuffer(static_cast<std::size_t>(i) * 1024));
        recorder->finish();
    }
    std::FILE* sinkFile = std::fopen("/dev/null", "w");
    Console console(sinkFile);
    LoopHooks hooks;
    hooks.packetSink = [](LinePacket packet, const PacketPlace&) { return packet.flags() != 0xFF; };
    for (auto _ : state) {
        std::string error;
        // Each iteration opens the recording afresh and starts a new loop, so the open and the
        // start count in the measured time along with the run.
        auto link = ReplayLink::open(path, true, console, error);
        TransferLoop loop(*link, console, console);
        loop.start(CaptureSettings{}.bytes());
        benchmark::DoNotOptimize(loop.run(hooks));
    }
    std::fclose(sinkFile);
    std::filesystem::remove(path);
    // One iteration replays 64 buffers, 4 s of stream at 16 a second; taking 10 ms for it would
    // give an x_realtime of 400.
    const auto buffers = static_cast<double>(state.iterations()) * kBuffers;
    state.counters["buffers/s"] = benchmark::Counter(buffers, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(buffers / kBuffersPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(replayUnpaced)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
