/*
 * Converts the optional impairment times to slot numbers once, at construction; the queries then
 * only compare a slot with them, and a replug shifts them to the new device's count.
 */
#include "sim/ImpairmentSchedule.h"

#include <algorithm>
#include <cmath>

namespace quorvix {

namespace {

std::optional<std::int64_t> slotAt(const std::optional<double>& seconds) {
    if (!seconds) return std::nullopt;
    return static_cast<std::int64_t>(std::ceil(*seconds * kSlotsPerSecond));
}

bool reached(const std::optional<std::int64_t>& event, std::int64_t slot) { return event && slot >= *event; }

}  // namespace

ImpairmentSchedule::ImpairmentSchedule(const SimOptions& options)
    : stall_(slotAt(options.stall)),
      unplug_(slotAt(options.unplug)),
      shortRead_(slotAt(options.shortRead)),
      overrun_(slotAt(options.overrun)) {}

std::optional<ImpairmentSchedule::Event> ImpairmentSchedule::dueAt(std::int64_t slot) const {
    if (reached(unplug_, slot)) return Event::Unplug;
    if (reached(stall_, slot)) return Event::Stall;
    if (reached(shortRead_, slot)) return Event::ShortRead;
    return std::nullopt;
}

void ImpairmentSchedule::replugged(std::int64_t unplugSlot) {
    unplug_.reset();
    // An event already begun goes negative and stays in force: an overrun from 16000 with the
    // unplug at 16384 becomes -384, its window ending at slot 7808.
    for (std::optional<std::int64_t>* event : {&stall_, &shortRead_, &overrun_}) {
        if (*event) **event -= unplugSlot;
    }
}

bool ImpairmentSchedule::inOverrun(std::int64_t slot) const {
    return overrun_ && slot >= *overrun_ && slot < *overrun_ + kOverrunSlots;
}

std::optional<std::int64_t> ImpairmentSchedule::nextEventAfter(std::int64_t slot) const {
    std::optional<std::int64_t> next;
    const auto consider = [&](std::optional<std::int64_t> at) {
        // Strictly later, so a caller running up to the result always moves forward.
        if (at && *at > slot) next = next ? std::min(*next, *at) : *at;
    };
    consider(unplug_);
    consider(stall_);
    consider(shortRead_);
    consider(overrun_);
    // Inside the window its start is past, so the end needs its own entry.
    if (overrun_) consider(*overrun_ + kOverrunSlots);
    return next;
}

}  // namespace quorvix
