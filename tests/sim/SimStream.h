#pragma once
// Helpers of the virtual grabber's tests: settings blocks and the packets of a run.
#include <array>
#include <cstdint>
#include <vector>

#include "capture/CaptureSettings.h"
#include "sim/VirtualDevice.h"

namespace quorvix::test {

// The 24-byte settings block the program sends for `mode`.
inline CaptureSettingsBytes settingsFor(std::int32_t mode) { return captureSettingsFor(mode).bytes(); }

inline bool startStream(VirtualDevice& device, std::int32_t mode) { return device.settingsTransfer(captureSettingsFor(mode)); }

using Packet = std::array<std::uint8_t, 64>;

struct Slots {
    std::vector<Packet> packets;         // the valid packets, in stream order
    std::vector<std::int64_t> idleSlots; // slot indices of idle packets
};

inline Slots readSlots(VirtualDevice& device, std::size_t count) {
    Slots result;
    std::vector<std::uint8_t> buffer(count * 64);
    const std::int64_t first = device.slotsElapsed();
    device.fillSlots(buffer);
    for (std::size_t k = 0; k < count; ++k) {
        Packet p{};
        std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(k * 64), 64, p.begin());
        if (p[0] & 1)
            result.packets.push_back(p);
        else
            result.idleSlots.push_back(first + static_cast<std::int64_t>(k));
    }
    return result;
}

inline std::int32_t int32At(const Packet& p, std::size_t offset) {
    return static_cast<std::int32_t>(p[offset] | p[offset + 1] << 8 | p[offset + 2] << 16 |
                                     static_cast<std::uint32_t>(p[offset + 3]) << 24);
}
inline std::uint16_t burstWordOf(const Packet& p) { return static_cast<std::uint16_t>(p[2] | p[3] << 8); }

}  // namespace quorvix::test
