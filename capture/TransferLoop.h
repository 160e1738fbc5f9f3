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
    // --wait: the grabber has gone during the run (a reap found no device). Called once the
    // loop has released every read and let go of the device, it waits until the grabber may
    // be back, and returns false when the wait was ended (a signal, the window closed), which
    // ends the run as stopRequested does. `again`: it was back after the previous call but
    // could not be opened and given its reads. Then the loop opens it as start did and goes on
    // with the same stream state, counters and report. None: a grabber that has gone ends the
    // run as any failed read does.
    std::function<bool(bool again)> waitForDevice;
};

enum class StartResult {
    Streaming,
    NoDevice,   // usbOpenDevice found no grabber (UsbOpenResult::NoDevice)
    NotOpened,  // found, but it cannot be opened (UsbOpenResult::NotOpened)
    Refused,    // the link refused the settings
};
enum class LoopEnd {
    Quit,             // the pump reported the window closed
    Stopped,          // stopRequested, or the wait for a grabber that went was ended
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

    // Opens the grabber (with `device`, the one at that address; once it has gone, the one on
    // its port), sends the settings and queues the four reads.
    StartResult start(const CaptureSettingsBytes& settings, const std::optional<UsbAddress>& device = std::nullopt);
    // Streams until the window is closed, a failed read, the end of the stream or a hook ends it;
    // then releases every read before its buffer. With a bufferLimit (--duration) the stream
    // ends after that many buffers, with the end of a replay's message. Buffers count as the
    // loop receives them: the time a grabber was gone (waitForDevice) is no stream time.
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

    // The configuration, the interface and the settings transfer to the device just opened.
    void setUp();
    // A buffer and a queued read for each slot; false when a read could not be queued because
    // the device has gone.
    bool queueReads();
    // The grabber has gone and its reads are released: lets go of it, then waits for it and
    // opens it again until its reads are queued; false when the wait was ended.
    bool reconnect(const LoopHooks& hooks);
    // The address of the grabber on the bus and hub ports of the one opened last, if one is there.
    std::optional<UsbAddress> addressOnPort();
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
    // What start opened the grabber with, for opening it again after it has gone.
    CaptureSettingsBytes settings_{};
    std::optional<UsbAddress> device_;
    UsbHandle handle_ = 0;
    UsbDevice grabber_;  // the one opened last
};

}  // namespace quorvix
