#pragma once
// renderLine: hands every valid packet to the renderer of the run mode, which owns the
// one ImageWindow (and, in mode 6, the planes, job counters, lock, events and workers).
#include <cstdint>
#include <functional>
#include <memory>

#include "decode/Colour.h"
#include "base/Console.h"
#include "decode/LineDecoder.h"
#include "decode/LinePacket.h"
#include "decode/PacketPlace.h"
#include "display/DisplayBackend.h"
#include "display/ImageWindow.h"
#include "render/LiveStreamValues.h"

namespace quorvix {

struct RenderSettings {
    std::int32_t runMode = 0;
    ImageAdjust adjust;
    std::int32_t secondSetOffset = 0;
    bool deterministic = false;  // mode 6: run each hand-out's jobs on the main thread
    bool adaptive = false;       // modes 3 and 6: the adaptive live picture instead of the mode's
};

// Gets each picture that belongs in a 25 frames a second video, on the main thread, right
// after it was presented: in modes 0 to 5 the picture at every second field start (the first
// one included), in mode 6 each view pass's.
using FrameSink = std::function<void(const ImageWindow&)>;

class Mode6Pipeline;
class AdaptiveRenderer;

// The picture of run mode `runMode` (0 to 6) as it starts, all black, shown by `backend`.
std::unique_ptr<ImageWindow> makeModeWindow(DisplayBackend& backend, std::int32_t runMode);

// The adaptive picture's window (modes 3 and 6 with --adaptive), all black.
std::unique_ptr<ImageWindow> makeAdaptiveWindow(DisplayBackend& backend, std::int32_t runMode);
inline constexpr const char* kAdaptiveLabel = "0.04 s adaptive";

class Renderer {
public:
    // Keeps its own copy of the settings; `live` is what mode 6's workers read as it stands.
    Renderer(RenderSettings settings, LineDecoder& decoder, LiveStreamValues live, DisplayBackend& backend,
             Console& console, FrameSink frameSink = {});
    ~Renderer();  // stops the mode 6 workers before their state goes away

    // Decodes the packet into the line store at its place and draws what it completes; false
    // when the run must end (the line store could not be allocated).
    bool renderLine(LinePacket packet, const PacketPlace& place);

    ImageWindow* imageWindow() const { return imageWindow_.get(); }
    // Mode 6's pipeline once the first packet has made it, else null; lets a test read its planes.
    const Mode6Pipeline* mode6Pipeline() const { return mode6_.get(); }
    // The view mode 6 shows (2 or 8, as the arrow keys chose it); 0 before it runs and in the other modes.
    std::int32_t mode6View() const;
    // Nanoseconds spent in mode 6's view passes; printed and cleared by the statistics report.
    std::uint64_t& timeAccumulator() { return timeAccumulator_; }

private:
    bool renderMode0to5(LinePacket packet, const PacketPlace& place);
    bool renderMode6(LinePacket packet, const PacketPlace& place);
    bool renderAdaptive(LinePacket packet, const PacketPlace& place);
    // The mode's window, by its row of kModePictures.
    void openWindow();
    // Decodes and stores the packet; false, with the message printed, when the line store
    // cannot be had.
    bool storeLine(LinePacket packet, const PacketPlace& place);

    const RenderSettings settings_;
    LineDecoder& decoder_;
    LiveStreamValues live_;
    DisplayBackend& backend_;
    Console& console_;
    FrameSink frameSink_;
    std::int64_t presents_ = 0;  // of modes 0 to 5, for the frame sink
    std::unique_ptr<ImageWindow> imageWindow_;
    std::unique_ptr<Mode6Pipeline> mode6_;
    std::unique_ptr<AdaptiveRenderer> adaptive_;
    std::uint64_t timeAccumulator_ = 0;
};

}  // namespace quorvix
