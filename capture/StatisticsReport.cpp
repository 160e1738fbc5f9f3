/*
 * Turns the transfer loop's counts and the latest status block into one printed block of figures
 * with a verdict on the link, and returns the values the window's status line needs. The report
 * works on differences: it keeps the time and overrun count of its previous run, and clears the
 * interval counts once they are printed. Conversions wrap or saturate, so an odd reading gives an
 * odd figure and not undefined behaviour.
 */
#include "capture/StatisticsReport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/IntegerArithmetic.h"

namespace quorvix {

namespace {

// Truncation toward zero; values a 32-bit integer cannot hold saturate (NaN reads 0) instead
// of being undefined.
std::int32_t truncateToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// run recognises this verdict by comparing pointers, so verdict must return this very constant and
// not a copy of its text.
constexpr const char* kNoSignal = "### Kein Video Signal? ###";

const char* verdict(std::int32_t frameErrors, bool overrunChanged) {
    // Later tests override earlier ones: 5 frame errors read as slightly slow USB and 41 as no
    // signal, but a changed overrun count wins over both.
    const char* text = "";
    if (frameErrors > 0) text = "### USB etwas zu langsam? ###";
    if (frameErrors > 40) text = kNoSignal;
    if (overrunChanged) text = "### USB zu langsam! ###";
    return text;
}

std::int32_t burstAmplitude(std::int32_t burstPower) {
    // A burst power of 15000 gives 10000 here, whose root 100 becomes 53 after scaling and
    // truncation.
    const std::int32_t squared = wrappingMul(burstPower, 2) / 3;
    // A negative power (never sent by the device) would make the root NaN; it reads as no burst.
    if (squared < 0) return 0;
    return truncateToInt32(std::sqrt(static_cast<double>(squared)) * 0.537109375);
}

}  // namespace

ReportClock steadyReportClock() {
    using Clock = std::chrono::steady_clock;
    return ReportClock{[] { return static_cast<std::int64_t>(Clock::now().time_since_epoch().count()); },
                       static_cast<std::int64_t>(Clock::period::den / Clock::period::num)};
}

std::int32_t adcToMillivolts(std::int32_t adc) { return wrappingMul(adc, 3300) / 4096; }

ReportSummary StatisticsReport::run(Console& console, LoopCounters& counters, const DeviceStatus& status,
                                    ReportInputs inputs) {
    const std::int64_t now = clock_.now();
    const double seconds = static_cast<double>(now - lastReportTime_) / static_cast<double>(clock_.frequency);

    const std::int32_t hsyncMin = status.hsyncMin;
    const std::int32_t hsyncThreshold = status.hsyncThreshold;
    const std::int32_t refBlank = status.refBlankNow();
    const std::int32_t span = wrappingSub(refBlank, hsyncMin);
    // The guard avoids a division by zero and reads 0 when the blank level is not above the sync
    // minimum. Minimum 100, threshold 300 and blank 500 give 200 * 100 / 400 = 50.
    const std::int32_t thresholdPercent = span > 0 ? wrappingMul(wrappingSub(hsyncThreshold, hsyncMin), 100) / span : 0;
    const double idlePercent = span > 0 ? static_cast<double>(counters.idlePackets) * 0.00152587890625 : 0.0;

    const auto frameErrors = static_cast<std::int32_t>(counters.frameErrors);
    const char* const said = verdict(frameErrors, status.overrunCount != lastOverrunCount_);
    const std::int32_t dfPAL = truncateToInt32(inputs.dfPAL);

    console.print(
        "\n"
        "FrameErrorRate =%6i Frames/s %s\n"
        "dfPAL          =%6i PPM\n"
        "HSync_Min      =%6i mV\n"
        "HSync_Threshold=%6i mV (%i %%)\n"
        "RefBlank       =%6i mV\n"
        "BurstAmp       =%6i mV\n"
        "USB_Speed      =%6i kByte/s\n"
        "USB_Idle       =%6.2f %%\n"
        "Time           =%8i ms\n",
        frameErrors, said, dfPAL,
        adcToMillivolts(hsyncMin), adcToMillivolts(hsyncThreshold), thresholdPercent, adcToMillivolts(refBlank),
        burstAmplitude(status.burstPower),
        truncateToInt32(static_cast<double>(counters.bytesSinceReport) / seconds * 0.001), idlePercent,
        static_cast<int>(std::min<std::uint64_t>(inputs.viewPassTime / 1'000'000u, std::numeric_limits<int>::max())));

    // buffersReaped is left alone, because the loop's report period and buffer limit count from
    // the start.
    counters.frameErrors = 0;
    lastOverrunCount_ = status.overrunCount;
    lastReportTime_ = now;
    counters.bytesSinceReport = 0;
    counters.idlePackets = 0;
    return ReportSummary{frameErrors, dfPAL, said == kNoSignal};
}

}  // namespace quorvix
