#pragma once
// The virtual grabber itself, independent of any USB link or pacing: it accepts the
// settings transfer, then turns the scene into the line packets of a PAL source and puts
// them on the link's packet slots (16384 a second of device time, idle ones included).
// The virtual USB link and the emulated device node of the capture tests both drive it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "capture/CaptureSettings.h"
#include "capture/Transfer.h"
#include "decode/LinePacket.h"
#include "sim/CompositeSignal.h"
#include "sim/LineTiming.h"
#include "sim/NoiseSource.h"
#include "sim/Scene.h"
#include "sim/SimOptions.h"

namespace quorvix {

inline constexpr int kSlotsPerSecond = 16384;
inline constexpr std::size_t kFifoPackets = 4096;

class VirtualDevice {
public:
    VirtualDevice(const SimOptions& options, Scene scene);

    // A control transfer; true when it is the settings transfer (request type 0x21,
    // request 123, value 77, index 88, 24 bytes), which starts the stream, or restarts it
    // with the new settings at the next field start. Anything else is rejected unchanged.
    bool control(int requestType, int request, int value, int index, std::span<const std::uint8_t> data);
    // The settings transfer as the host sends it, with `settings` as its block.
    bool settingsTransfer(const CaptureSettings& settings);
    bool streaming() const { return timing_.has_value(); }

    // Fills the next out.size() / 64 slots (idle ones included) while a read is queued;
    // device time advances by that many slots. Returns the slots filled: 0 before streaming.
    std::size_t fillSlots(std::span<std::uint8_t> out);
    // `count` slots pass with no read queued: lines still become ready and wait in the
    // FIFO; those that find it full are lost and counted in overrunCount.
    void passSlots(std::int64_t count);

    std::int64_t slotsElapsed() const { return slots_; }  // since the stream began
    std::int32_t overrunCount() const { return overrunCount_; }
    const CaptureSettings& settings() const { return settings_; }

private:
    void produceReadyLines();
    void produceLine();
    // The packet of the current line, in steps: line 0's status block, or a line's burst word
    // and its samples.
    void buildLinePacket(std::span<std::uint8_t, kPacketBytes> out);
    struct LineSubcarrier {
        double phaseAtStart;  // at T_n, phase units
        double phasePerUnit;  // K (1 + e)
    };
    void buildStatusPacket(std::uint8_t flags, int samplePosition, std::span<std::uint8_t, kPacketBytes> out) const;
    std::uint16_t measureBurst(int vSign, const LineSubcarrier& subcarrier);
    void sampleLine(int samplePosition, int vSign, const LineSubcarrier& subcarrier,
                    std::array<std::int32_t, kSamplesPerLine>& first, std::array<std::int32_t, kSamplesPerLine>& second);

    SimOptions options_;
    CompositeSignal signal_;
    NoiseSource noise_;

    CaptureSettings settings_{};
    std::optional<CaptureSettings> pendingSettings_;  // for the next field start

    std::optional<LineTiming> timing_;  // set once streaming
    std::int64_t field_ = 0;            // F
    int lineInField_ = 0;               // L
    std::int64_t firstReady_ = 0;       // S_0: ready time of the first packet, device units
    std::int64_t slots_ = 0;

    std::vector<std::uint8_t> fifo_;  // kFifoPackets packets, a ring
    std::size_t fifoHead_ = 0;
    std::size_t fifoCount_ = 0;
    std::int32_t overrunCount_ = 0;
};

}  // namespace quorvix
