#pragma once
// The block of link and signal figures printed after the first buffer and every kReportPeriod-th.
#include <cstdint>
#include <functional>
#include <string>

#include "base/Console.h"
#include "decode/DeviceStatus.h"

namespace quorvix {

// Buffers from one report to the next (the first comes after the first buffer).
inline constexpr std::uint32_t kReportPeriod = 16;

// The transfer loop's counts since the previous report (buffersReaped since the start).
struct LoopCounters {
    std::uint32_t bytesSinceReport = 0;
    std::uint32_t idlePackets = 0;
    std::uint32_t frameErrors = 0;
    std::uint32_t buffersReaped = 0;
};

// A high-resolution counter whose origin lies in the past, and its ticks per second.
struct ReportClock {
    std::function<std::int64_t()> now;
    std::int64_t frequency = 1;
};
ReportClock steadyReportClock();

// The report's inputs from outside the transfer loop.
struct ReportInputs {
    double dfPAL = 0.0;                       // ppm, from the phase tracker
    // Steady-clock nanoseconds spent in mode 6's view passes since the previous report; printed in ms.
    std::uint64_t viewPassTime = 0;
};

// What a report said of the signal, as it printed it, for the window's status line.
struct ReportSummary {
    std::int32_t frameErrors = 0;  // FrameErrorRate, frames a second
    std::int32_t dfPAL = 0;        // PPM
    bool noSignal = false;         // the verdict was "### Kein Video Signal? ###"
};

class StatisticsReport {
public:
    explicit StatisticsReport(ReportClock clock) : clock_(std::move(clock)) {}

    // Prints the block and starts a new interval (clears the interval counters).
    ReportSummary run(Console& console, LoopCounters& counters, const DeviceStatus& status, ReportInputs inputs);
    // Another grabber (or the same one plugged in again) streams now: its overrun counter
    // starts afresh, which says nothing of lines lost.
    void deviceReplaced() { lastOverrunCount_ = 0; }

private:
    ReportClock clock_;
    std::int32_t lastOverrunCount_ = 0;
    std::int64_t lastReportTime_ = 0;
};

// ADC units (4096 to 3300 mV) to millivolts, in wrapping 32-bit arithmetic.
std::int32_t adcToMillivolts(std::int32_t adc);

}  // namespace quorvix
