#pragma once
// The USB-level impairments of a virtual grabber run (stall, unplug, short read, overrun) as
// packet slots of the stream: an impairment at T seconds of stream time lies at slot
// ceil(T x 16384). The link asks what is due at its slot and where the next change lies, and
// runs the device's slots in one stretch up to there. (The replug is timed by the host's
// clock, which the link keeps.)
#include <cstdint>
#include <optional>

#include "sim/SimOptions.h"
#include "sim/VirtualDevice.h"

namespace quorvix {

class ImpairmentSchedule {
public:
    explicit ImpairmentSchedule(const SimOptions& options);

    enum class Event { Unplug, Stall, ShortRead };
    // What is due at `slot`, the unplug before the stall before the short read. The unplug and
    // the stall stay due from their slot on; the short read until it is acted out.
    std::optional<Event> dueAt(std::int64_t slot) const;
    void shortReadDone() { shortRead_.reset(); }
    // The unplugged device came back as a fresh one, whose slot 0 is `unplugSlot` of this
    // schedule: the unplug is over, and the events still to come keep their stream time (the
    // time away is none).
    void replugged(std::int64_t unplugSlot);

    // The overrun aid: 0.5 s from its slot on, slots pass as if no read were queued.
    static constexpr std::int64_t kOverrunSlots = kSlotsPerSecond / 2;
    bool inOverrun(std::int64_t slot) const;

    // The first slot after `slot` at which dueAt or inOverrun may change (an event still to
    // come, or an edge of the overrun window); nothing when none lies ahead.
    std::optional<std::int64_t> nextEventAfter(std::int64_t slot) const;

private:
    std::optional<std::int64_t> stall_, unplug_, shortRead_, overrun_;
};

}  // namespace quorvix
