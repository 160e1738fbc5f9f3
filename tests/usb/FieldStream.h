#pragma once
// The stream the emulated grabber's tests serve: numbered fields, with what the report shows
// of each.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "tests/usb/EmulatedGrabber.h"

namespace quorvix::test {

inline void putInt32(std::span<std::uint8_t> packet, std::size_t offset, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) packet[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// A stream of fields of 313 and 312 lines, alternating, that run across buffer boundaries;
// every 16th slot is an idle packet whose field-start bit is set (it must stay idle). Each
// field-start packet carries hsyncMin = 5 * its field number, so that the report shows
// which field start the program saw last.
class FieldStream {
public:
    void fill(std::span<std::uint8_t> buffer) {
        for (std::size_t offset = 0; offset + 64 <= buffer.size(); offset += 64) {
            std::span<std::uint8_t> packet = buffer.subspan(offset, 64);
            std::fill(packet.begin(), packet.end(), std::uint8_t{0});
            if (slot_++ % 16 == 15) {
                packet[0] = 0x02;
                continue;
            }
            packet[0] = 0x01;
            if (line_ == 0) {
                packet[0] = 0x03;
                putInt32(packet, 8, field_);
                putInt32(packet, 28, 5 * field_);
                putInt32(packet, 44, 400);
            }
            if (++line_ == (field_ % 2 == 0 ? 313 : 312)) {
                line_ = 0;
                ++field_;
            }
        }
    }
    // The field number of the latest field start in what has been filled so far.
    std::int32_t lastFieldStart() const { return line_ == 0 ? field_ - 1 : field_; }

private:
    std::uint64_t slot_ = 0;
    std::int32_t field_ = 0;
    int line_ = 0;
};

inline GrabberBehaviour fieldStream() {
    GrabberBehaviour behaviour;
    auto stream = std::make_shared<FieldStream>();
    behaviour.produce = [stream](std::span<std::uint8_t> buffer) { stream->fill(buffer); };
    return behaviour;
}

}  // namespace quorvix::test
