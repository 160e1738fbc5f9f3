#pragma once
// One run's line path as main wires it (decoder, then renderer), presenting to a sink that
// records what it is given.
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "base/PictureSink.h"
#include "render/LinePath.h"
#include "render/Renderer.h"

namespace quorvix::test {

// Counts what the renderer hands its sink; `onPresent` looks at the state at that moment.
class RecordingSink final : public PictureSink {
public:
    void begin(const Picture& picture) override {
        ++begins;
        begun = &picture;
    }
    void present(const Presented& presented) override {
        EXPECT_EQ(&presented.picture, begun) << "a present of another picture than begin()'s";
        ++presents;
        if (presented.frame) frameSlots.push_back(presented.streamSlot);
        if (onPresent) onPresent(presented);
    }
    bool finish(const Picture*, std::uint64_t) override { return true; }

    int begins = 0;
    int presents = 0;
    const Picture* begun = nullptr;
    std::vector<std::uint64_t> frameSlots;  // of the presents that were frames
    std::function<void(const Presented&)> onPresent;
};

// One run's objects, as main wires them.
struct Rig {
    explicit Rig(std::int32_t runMode, std::int32_t brightness = 0, std::FILE* consoleOut = stdout, bool adaptive = false)
        : console(consoleOut), settings(settingsFor(runMode, brightness, adaptive)) {
        // The rig's own records allocate nothing while packets are counted.
        frames.reserve(64);
        sink.frameSlots.reserve(64);
        sink.onPresent = [this](const Presented& presented) {
            if (presented.frame) frames.push_back({status.fieldNumber, sink.presents});
        };
    }
    static RenderSettings settingsFor(std::int32_t runMode, std::int32_t brightness, bool adaptive) {
        RenderSettings settings;
        settings.runMode = runMode;
        settings.adjust.brightness = brightness;
        settings.adaptive = adaptive;
        // The adaptive picture reads the two 4-bit sets of modes 3 and 6.
        if (adaptive) settings.secondSetOffset = runMode == 6 ? 15 : 16;
        return settings;
    }
    // The packet of line `line` of field `fieldNumber`, its field starting at stream slot
    // 1000 x the field number.
    void feed(std::int32_t fieldNumber, std::int32_t line) {
        status.fieldNumber = fieldNumber;
        place = placeInField(status, line, 1000u * static_cast<std::uint32_t>(fieldNumber));
        packetBytes[0] = line == 0 ? (kFlagValid | kFlagFieldStart) : kFlagValid;
        LinePath{*decoder, renderer}(LinePacket{std::span<const std::uint8_t, kPacketBytes>(packetBytes)}, place);
    }
    int nonBlackInRow(std::int32_t row) const {
        int count = 0;
        const Picture& picture = *renderer.picture();
        for (std::int32_t x = 0; x < picture.width(); ++x) count += picture.pixel(x, row) != 0;
        return count;
    }
    int nonBlack() const {
        int count = 0;
        for (std::uint32_t pixel : renderer.picture()->pixels()) count += pixel != 0;
        return count;
    }

    Console console;
    const RenderSettings settings;  // the renderer keeps its own copy
    DeviceStatus status;
    std::atomic<std::int32_t> packetCount{0};
    PacketPlace place;  // of the packet fed last
    std::unique_ptr<LineDecoder> decoder = LineDecoder::create(settings.secondSetOffset);
    RecordingSink sink;
    // What the sink got: the field number and the presents made so far, at each frame.
    struct Frame {
        std::int32_t fieldNumber;
        int presents;
        bool operator==(const Frame&) const = default;
    };
    std::vector<Frame> frames;
    Renderer renderer{settings, *decoder, LiveStreamValues{status.refBlank, packetCount}, sink, console};
    std::array<std::uint8_t, kPacketBytes> packetBytes{};
};

}  // namespace quorvix::test
