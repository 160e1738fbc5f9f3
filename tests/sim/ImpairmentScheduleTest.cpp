// The impairment schedule: which event is due at a slot, where the next change lies, and
// the overrun window's edges. Times are seconds of stream time, 16384 slots a second.
#include "sim/ImpairmentSchedule.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

using Event = ImpairmentSchedule::Event;

SimOptions allFour() {
    SimOptions options;
    options.shortRead = 0.5;  // slot 8192
    options.stall = 1.0;      // 16384
    options.overrun = 1.5;    // 24576 .. 32767
    options.unplug = 3.0;     // 49152
    return options;
}

TEST(ImpairmentSchedule, NothingScheduledNothingDue) {
    const ImpairmentSchedule schedule{SimOptions{}};
    for (const std::int64_t slot : {std::int64_t{0}, std::int64_t{1} << 40}) {
        EXPECT_FALSE(schedule.dueAt(slot));
        EXPECT_FALSE(schedule.nextEventAfter(slot));
        EXPECT_FALSE(schedule.inOverrun(slot));
    }
}

TEST(ImpairmentSchedule, TheNextEventIsTheFirstChangeStrictlyAfterTheSlot) {
    const ImpairmentSchedule schedule(allFour());
    struct Case {
        std::int64_t slot;
        std::optional<std::int64_t> next;
    };
    const Case cases[] = {
        {0, 8192},      {8191, 8192},   {8192, 16384}, {16384, 24576},
        {24575, 24576}, {24576, 32768},  // inside the overrun window: its end
        {32767, 32768}, {32768, 49152}, {49152, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(schedule.nextEventAfter(c.slot), c.next) << "after slot " << c.slot;
}

TEST(ImpairmentSchedule, UnplugBeforeStallBeforeShortRead) {
    ImpairmentSchedule schedule(allFour());
    EXPECT_FALSE(schedule.dueAt(8191));
    EXPECT_EQ(schedule.dueAt(8192), Event::ShortRead);
    EXPECT_EQ(schedule.dueAt(16383), Event::ShortRead);  // until it is acted out
    EXPECT_EQ(schedule.dueAt(16384), Event::Stall);
    EXPECT_EQ(schedule.dueAt(49152), Event::Unplug);
    EXPECT_EQ(schedule.dueAt(std::int64_t{1} << 40), Event::Unplug);

    schedule.shortReadDone();
    EXPECT_FALSE(schedule.dueAt(9000));
    EXPECT_EQ(schedule.nextEventAfter(0), 16384);  // the short read no longer lies ahead
    EXPECT_EQ(schedule.dueAt(16384), Event::Stall);
}

// A replug at the unplug's slot 49152: the fresh device's slot 0 lies there, the unplug is
// over, and what was still to come comes as much stream time later.
TEST(ImpairmentSchedule, AfterAReplugTheUnplugIsOverAndTheRestKeepsItsStreamTime) {
    SimOptions options;
    options.unplug = 1.0;  // slot 16384
    options.stall = 3.0;   // 49152
    ImpairmentSchedule schedule(options);
    EXPECT_EQ(schedule.dueAt(16384), Event::Unplug);
    schedule.replugged(16384);
    EXPECT_FALSE(schedule.dueAt(0));
    EXPECT_FALSE(schedule.dueAt(32767));
    EXPECT_EQ(schedule.dueAt(32768), Event::Stall);
    EXPECT_EQ(schedule.nextEventAfter(0), 32768);
}

TEST(ImpairmentSchedule, TimesRoundUpToTheirSlot) {
    SimOptions options;
    options.stall = 0.1;  // 1638.4 slots
    const ImpairmentSchedule schedule(options);
    EXPECT_FALSE(schedule.dueAt(1638));
    EXPECT_EQ(schedule.dueAt(1639), Event::Stall);
    EXPECT_EQ(schedule.nextEventAfter(0), 1639);
}

TEST(ImpairmentSchedule, OverrunWindowIsHalfASecondFromItsSlot) {
    const ImpairmentSchedule schedule(allFour());
    EXPECT_FALSE(schedule.inOverrun(24575));
    EXPECT_TRUE(schedule.inOverrun(24576));
    EXPECT_TRUE(schedule.inOverrun(32767));
    EXPECT_FALSE(schedule.inOverrun(32768));

    SimOptions options;
    options.overrun = 1.5;
    const ImpairmentSchedule alone(options);
    EXPECT_FALSE(alone.dueAt(24576));  // the window is no event of its own, only its edges are
    EXPECT_EQ(alone.nextEventAfter(0), 24576);
    EXPECT_EQ(alone.nextEventAfter(24576), 32768);
    EXPECT_FALSE(alone.nextEventAfter(32768));
}

}  // namespace
}  // namespace quorvix
