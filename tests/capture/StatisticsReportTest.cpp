/*
 * Pins down, to the character, the console block and the summary that a statistics report makes
 * from loop counters, a device status and a clock. The fixture's run() turns five signal values
 * into a status and reports into a fresh console, so the returned text belongs to one report. The
 * report object lives as long as the test and carries its last report time and overrun count from
 * run to run. Tests therefore set nowMs before a run, and some make a first run just to set that
 * baseline.
 */
#include <gtest/gtest.h>

#include "capture/StatisticsReport.h"
#include "tests/support/CapturedConsole.h"

namespace quorvix::test {
namespace {

struct Signal {
    std::int32_t hsyncMin = 0;
    std::int32_t hsyncThreshold = 0;
    std::int32_t refBlank = 0;
    std::int32_t burstPower = 0;
    std::int32_t overrunCount = 0;
};

// A report whose counter the test sets, in milliseconds.
class Report : public ::testing::Test {
protected:
    std::string run(const Signal& signal, LoopCounters counters, double dfPAL = 0.0) {
        CapturedConsole out;
        DeviceStatus status;
        status.hsyncMin = signal.hsyncMin;
        status.hsyncThreshold = signal.hsyncThreshold;
        status.refBlank = signal.refBlank;
        status.burstPower = signal.burstPower;
        status.overrunCount = signal.overrunCount;
        // The report clears counters in place, so it is handed the fixture's copy, which the test
        // can inspect afterwards.
        lastCounters = counters;
        summary = report.run(out.console(), lastCounters, status, ReportInputs{dfPAL, viewPassTime});
        return out.text();
    }
    // The first line of the block (after the empty line).
    std::string firstLine(const std::string& text) { return text.substr(1, text.find('\n', 1)); }
    // Returns the line with its newline, or an empty string if no line starts with the label.
    // Searching for a newline before the label also finds the block's first statistics line,
    // because the block opens with an empty line.
    std::string lineStarting(const std::string& text, const std::string& label) {
        const auto at = text.find("\n" + label);
        if (at == std::string::npos) return "";
        return text.substr(at + 1, text.find('\n', at + 1) - at);
    }

    std::int64_t nowMs = 0;
    std::uint64_t viewPassTime = 0;  // nanoseconds
    LoopCounters lastCounters;
    ReportSummary summary;  // what the last report said, for the window's status line
    // The lambda reads nowMs when the clock is asked, so assigning nowMs moves the time.
    StatisticsReport report{ReportClock{[this] { return nowMs; }, 1000}};
};

TEST_F(Report, PrintsTheBlockExactlyAndStartsANewInterval) {
    nowMs = 5000;
    run({}, {65536, 0, 0, 0});  // the first interval, measured from the counter's origin
    nowMs = 6000;
    viewPassTime = 6'999'999;  // printed in whole milliseconds
    // The interval is the 1000 ms since the first run, so 1048576 bytes give 1048 kByte/s. The
    // threshold lies 300 + 5 = 305 above the sync minimum in a span of 600 + 5 = 605, hence 50 %.
    // Burst power 6144 gives 6144 * 2 / 3 = 4096, root 64, and 64 * 2200 / 4096 = 34.4 prints as
    // 34.
    const std::string text = run({-5, 300, 600, 6144, 0}, {16 * 65536, 0, 0, 17}, -29.98);
    EXPECT_EQ(text,
              "\n"
              "FrameErrorRate =     0 Frames/s \n"
              "dfPAL          =   -29 PPM\n"
              "HSync_Min      =    -4 mV\n"
              "HSync_Threshold=   241 mV (50 %)\n"
              "RefBlank       =   483 mV\n"
              "BurstAmp       =    34 mV\n"
              "USB_Speed      =  1048 kByte/s\n"
              "USB_Idle       =  0.00 %\n"
              "Time           =       6 ms\n");
    EXPECT_EQ(lastCounters.bytesSinceReport, 0u);
    EXPECT_EQ(lastCounters.idlePackets, 0u);
    EXPECT_EQ(lastCounters.frameErrors, 0u);
    EXPECT_EQ(lastCounters.buffersReaped, 17u);  // not the report's to clear
    EXPECT_EQ(summary.dfPAL, -29);  // as printed: truncated toward zero
    EXPECT_EQ(summary.frameErrors, 0);
    EXPECT_FALSE(summary.noSignal);
}

TEST_F(Report, FirstReportCountsFromTheCounterOrigin) {
    nowMs = 2'000'000;  // the counter has run 2000 s before the first report
    // 65536 bytes in 2000 s are about 0.03 kByte/s, printed as 0. The refBlank of 100 gives a
    // positive signal span, without which the idle share would print as zero; 1024 / 65536 is 1.56
    // %.
    const std::string text = run({0, 0, 100, 0, 0}, {65536, 1024, 1, 0});
    EXPECT_EQ(lineStarting(text, "USB_Speed"), "USB_Speed      =     0 kByte/s\n");
    EXPECT_EQ(lineStarting(text, "USB_Idle"), "USB_Idle       =  1.56 %\n");
}

struct VerdictCase {
    std::uint32_t frameErrors;
    bool overrunChanged;
    const char* line;
    bool noSignal;  // what the report hands on: only the printed "Kein Video Signal" verdict
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which Report
// already brings in.
class Verdict : public Report, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(Verdict, OverrunOutranksManyFrameErrorsWhichOutrankSome) {
    const VerdictCase& c = GetParam();
    nowMs = 1000;
    // Without this run the new report would treat the count of 9 as a change and flag an overrun
    // in every case.
    run({0, 0, 0, 0, 9}, {});  // now the last overrun count is 9
    nowMs = 2000;
    EXPECT_EQ(firstLine(run({0, 0, 0, 0, c.overrunChanged ? 10 : 9}, {0, 0, c.frameErrors, 16})), c.line);
    EXPECT_EQ(summary.noSignal, c.noSignal);
    EXPECT_EQ(summary.frameErrors, static_cast<std::int32_t>(c.frameErrors));
}

// 40 and 41 sit on either side of the no-signal limit. The case of 50 errors with an overrun shows
// that the overrun text wins and that noSignal then stays false.
INSTANTIATE_TEST_SUITE_P(
    Lines, Verdict,
    ::testing::Values(VerdictCase{0, false, "FrameErrorRate =     0 Frames/s \n", false},
                      VerdictCase{1, false, "FrameErrorRate =     1 Frames/s ### USB etwas zu langsam? ###\n", false},
                      VerdictCase{40, false, "FrameErrorRate =    40 Frames/s ### USB etwas zu langsam? ###\n", false},
                      VerdictCase{41, false, "FrameErrorRate =    41 Frames/s ### Kein Video Signal? ###\n", true},
                      VerdictCase{50, true, "FrameErrorRate =    50 Frames/s ### USB zu langsam! ###\n", false},
                      VerdictCase{0, true, "FrameErrorRate =     0 Frames/s ### USB zu langsam! ###\n", false}));

TEST_F(Report, FirstReportFlagsANonZeroOverrunCount) {
    nowMs = 1;
    EXPECT_EQ(firstLine(run({0, 0, 0, 0, 3}, {})), "FrameErrorRate =     0 Frames/s ### USB zu langsam! ###\n");
    nowMs = 2;
    EXPECT_EQ(firstLine(run({0, 0, 0, 0, 3}, {})), "FrameErrorRate =     0 Frames/s \n");
}

TEST_F(Report, NoSignalSpanShowsNoThresholdShareAndNoIdleShare) {
    nowMs = 1000;
    // The threshold is 50 above hsyncMin, so a share would mean dividing by 0 or by -50. The 1024
    // idle packets are there to show that the missing span, not a zero count, makes the idle share
    // 0.00.
    for (const std::int32_t refBlank : {200, 150}) {  // span 0, then negative
        const std::string text = run({200, 250, refBlank, 0, 0}, {65536, 1024, 0, 0});
        EXPECT_NE(lineStarting(text, "HSync_Threshold").find("(0 %)"), std::string::npos) << text;
        EXPECT_EQ(lineStarting(text, "USB_Idle"), "USB_Idle       =  0.00 %\n");
    }
}

TEST_F(Report, FullyIdleIntervalShowsAQuarter) {
    nowMs = 1000;
    // A refBlank of 1 is the smallest positive span, enough for the idle share to be shown: 16384
    // / 65536 = 25 %.
    EXPECT_EQ(lineStarting(run({0, 0, 1, 0, 0}, {16 * 65536, 16384, 0, 16}), "USB_Idle"), "USB_Idle       = 25.00 %\n");
}

struct MillivoltCase {
    std::int32_t adc;
    std::int32_t millivolts;
};

class Millivolts : public ::testing::TestWithParam<MillivoltCase> {};

TEST_P(Millivolts, TruncateTowardZero) { EXPECT_EQ(adcToMillivolts(GetParam().adc), GetParam().millivolts); }

// -5 * 3300 / 4096 is -4.03 and -1 gives -0.8, so rounding down would yield -5 and -1 instead. In
// the wrapped case -994967296 / 4096 is -242911.9.
INSTANTIATE_TEST_SUITE_P(Adc, Millivolts,
                         ::testing::Values(MillivoltCase{-5, -4}, MillivoltCase{-1, 0}, MillivoltCase{1, 0},
                                           MillivoltCase{2, 1}, MillivoltCase{4096, 3300}, MillivoltCase{-4096, -3300},
                                           // the product wraps in 32 bits: 3300000000 - 2^32
                                           MillivoltCase{1000000, -242911}));

struct BurstCase {
    std::int32_t burstPower;
    const char* line;
};

class Burst : public Report, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(Burst, AmplitudeIsTheRootOfTwoThirdsOfThePower) {
    nowMs = 1000;
    EXPECT_EQ(lineStarting(run({0, 0, 0, GetParam().burstPower, 0}, {}), "BurstAmp"), GetParam().line);
}

// For 1500000 the root of 1000000 is 1000, and 1000 * 2200 / 4096 = 537.1. The negative power must
// give 0, as it has no real root.
INSTANTIATE_TEST_SUITE_P(Power, Burst,
                         ::testing::Values(BurstCase{0, "BurstAmp       =     0 mV\n"},
                                           BurstCase{6144, "BurstAmp       =    34 mV\n"},
                                           BurstCase{4, "BurstAmp       =     0 mV\n"},          // 8 / 3 = 2, root 1.41
                                           BurstCase{1500000, "BurstAmp       =   537 mV\n"},  // root 1000
                                           BurstCase{-6144, "BurstAmp       =     0 mV\n"}));

}  // namespace
}  // namespace quorvix::test
