#include "video/FrameClock.h"

#include <algorithm>

namespace quorvix {

namespace {

// The grid point nearest to a stream time, in unsigned arithmetic (no overflow for any
// stream shorter than 2^64 / 25 slots).
std::int64_t gridPoint(std::uint64_t streamSlot) {
    const auto frames = static_cast<std::uint64_t>(kVideoFramesPerSecond);
    return static_cast<std::int64_t>((streamSlot * frames + kStreamSlotsPerSecond / 2) / kStreamSlotsPerSecond);
}

}  // namespace

std::int64_t FrameClock::place(std::uint64_t streamSlot) {
    const std::int64_t point = gridPoint(streamSlot);
    if (!started_) {
        started_ = true;
        origin_ = point;
        previousPlace_ = 0;
    } else if (streamSlot < previousSlot_) {
        origin_ = point - (previousPlace_ + 1);
        previousPlace_ += 1;
    } else {
        previousPlace_ = std::max(point - origin_, previousPlace_ + 1);
    }
    previousSlot_ = streamSlot;
    return previousPlace_;
}

}  // namespace quorvix
