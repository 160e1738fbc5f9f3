#pragma once
// The transfer loop: opens and sets up the grabber, keeps four bulk reads queued, scans every
// reaped buffer for valid lines and field starts, runs the statistics report and the event pump.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "capture/CaptureSettings.h"
#include "capture/StatisticsReport.h"
#include "capture/StreamState.h"
#include "capture/Transfer.h"
#include "capture/UsbLink.h"
#include "base/Console.h"
#include "decode/LinePacket.h"
#include "decode/PacketPlace.h"

namespace quorvix {

// Gets every valid packet, in place in its buffer, with its place in the stream; none: the
// packets are only counted.
using PacketSink = std::function<void(LinePacket, const PacketPlace&)>;

struct LoopHooks {
    PacketSink packetSink;
    std::function<bool()> pump;       // handles pending window events; true once quit was posted
    std::function<double()> dfPAL;    // read for each report
    // Read for each report: steady-clock nanoseconds spent in mode 6's view passes since the
    // previous read.
    std::function<std::uint64_t()> viewPassTime;
    std::function<void(const ReportSummary&)> reported;  // after each report, with what it said
    // Each buffer reaped in full, before its scan; false (it could not be kept) ends the run.
    std::function<bool(std::span<const std::uint8_t>)> recordBuffer;
    // Asked before each reap; true (a signal asked the program to end) ends the run.
    std::function<bool()> stopRequested;
};

enum class StartResult {
    Streaming,
    NoDevice,   // usbOpenDevice found no grabber (UsbOpenResult::NoDevice)
    NotOpened,  // found, but it cannot be opened (UsbOpenResult::NotOpened)
    Refused,    // the link refused the settings
};
enum class LoopEnd {
    Quit,             // the pump reported the window closed
    Stopped,          // stopRequested
    EndOfStream,      // the replay has no further buffer
    DurationReached,  // the buffer limit
    ReadFailed,
    RecordFailed,
};

// What the loop prints besides its errors and "End of stream.": Quiet (--quiet) leaves out
// "Ok, Device found." and the report, which still runs for the window's status line.
enum class LoopOutput { Full, Quiet };

class TransferLoop {
public:
    // `console` gets the loop's own lines; `errors` the link's refusal and, after a failed
    // read's terse line, what it means.
    TransferLoop(UsbLink& link, Console& console, Console& errors, ReportClock clock = steadyReportClock(),
                 LoopOutput output = LoopOutput::Full);
    ~TransferLoop();  // shuts down a loop that is still streaming
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    // Opens the grabber (with `device`, the one at that address), sends the settings and
    // queues the four reads.
    StartResult start(const CaptureSettingsBytes& settings, const std::optional<UsbAddress>& device = std::nullopt);
    // Streams until the window is closed, a failed read, the end of the stream or a hook ends it;
    // then releases every read before its buffer. With a bufferLimit (--duration) the stream
    // ends after that many buffers, with the end of a replay's message.
    LoopEnd run(const LoopHooks& hooks, std::optional<std::uint64_t> bufferLimit = std::nullopt);
    // One buffer of line packets, in order.
    void scan(std::span<const std::uint8_t> buffer, const PacketSink& sink);

    StreamState& stream() { return stream_; }
    const StreamState& stream() const { return stream_; }
    const LoopCounters& counters() const { return counters_; }

private:
    struct Slot {
        UsbContext context = 0;
        std::unique_ptr<std::uint8_t[]> buffer;
    };

    void shutDown();

    UsbLink& link_;
    Console& console_;
    Console& errors_;
    Console silent_{nullptr};
    Console& chatter_;  // start-up line and report: console_, or silent_ in a quiet run
    StatisticsReport report_;
    StreamState stream_;
    LoopCounters counters_;
    std::array<Slot, kSlotCount> slots_;
    bool streaming_ = false;
};

}  // namespace quorvix
