#pragma once
// The stream values mode 6 reads as they stand when each job runs, while the main thread goes
// on writing them: references to the live values, never copies (a copy taken at the hand-out
// would change the threaded pictures). dfPAL is read the same way, from the decoder's tracker.
#include <atomic>
#include <cstdint>

namespace quorvix {

struct LiveStreamValues {
    const std::atomic<std::int32_t>& refBlank;     // of the latest status block
    const std::atomic<std::int32_t>& packetCount;  // valid packets since start

    std::int32_t refBlankNow() const { return refBlank.load(std::memory_order_relaxed); }
    std::int32_t packetCountNow() const { return packetCount.load(std::memory_order_relaxed); }
};

}  // namespace quorvix
