#pragma once
// One run's objects as main wires them, around a backend that records what it is asked.
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/DisplayBackend.h"
#include "render/Renderer.h"

namespace quorvix::test {

// Counts what the renderer asks of the display; `onPresent` looks at the state at that moment.
class RecordingBackend final : public DisplayBackend {
public:
    void open(ImageWindow&, const std::string& title, std::int32_t clientWidth, std::int32_t clientHeight) override {
        ++opens;
        openedTitle = title;
        openedWidth = clientWidth;
        openedHeight = clientHeight;
    }
    bool present(const ImageWindow&) override {
        ++presents;
        if (onPresent) onPresent();
        return true;
    }
    bool pump() override { return false; }
    bool queryKey(ArrowKey) override { return false; }

    int opens = 0;
    int presents = 0;
    std::string openedTitle;
    std::int32_t openedWidth = 0;
    std::int32_t openedHeight = 0;
    std::function<void()> onPresent;
};

// One run's objects, as main wires them.
struct Rig {
    explicit Rig(std::int32_t runMode, std::int32_t brightness = 0, std::FILE* consoleOut = stdout)
        : console(consoleOut), settings(settingsFor(runMode, brightness)) {
        frames.reserve(64);  // the rig's own record allocates nothing while packets are counted
    }
    static RenderSettings settingsFor(std::int32_t runMode, std::int32_t brightness) {
        RenderSettings settings;
        settings.runMode = runMode;
        settings.adjust.brightness = brightness;
        return settings;
    }
    bool feed(std::int32_t fieldNumber, std::int32_t line) {
        status.fieldNumber = fieldNumber;
        place = placeInField(status, line);
        packetBytes[0] = line == 0 ? (kFlagValid | kFlagFieldStart) : kFlagValid;
        return renderer.renderLine(LinePacket{std::span<const std::uint8_t, kPacketBytes>(packetBytes)}, place);
    }
    int nonBlackInRow(std::int32_t row) const {
        int count = 0;
        const ImageWindow& window = *renderer.imageWindow();
        for (std::int32_t x = 0; x < window.width(); ++x) count += window.pixel(x, row) != 0;
        return count;
    }
    int nonBlack() const {
        int count = 0;
        for (std::uint32_t pixel : renderer.imageWindow()->storedPixels()) count += pixel != 0;
        return count;
    }

    Console console;
    const RenderSettings settings;  // the renderer keeps its own copy
    DeviceStatus status;
    std::atomic<std::int32_t> packetCount{0};
    PacketPlace place;  // of the packet fed last
    LineDecoder decoder{0};
    RecordingBackend backend;
    // What the frame sink got: the field number and the presents made so far, at each frame.
    struct Frame {
        std::int32_t fieldNumber;
        int presents;
        bool operator==(const Frame&) const = default;
    };
    std::vector<Frame> frames;
    Renderer renderer{settings, decoder, LiveStreamValues{status.refBlank, packetCount}, backend, console,
                      [this](const ImageWindow& window) {
                          EXPECT_EQ(&window, renderer.imageWindow());
                          frames.push_back({status.fieldNumber, backend.presents});
                      }};
    std::array<std::uint8_t, kPacketBytes> packetBytes{};
};

}  // namespace quorvix::test
