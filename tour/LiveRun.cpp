#include "tour/LiveRun.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Console.h"
#include "capture/CaptureSettings.h"
#include "capture/TransferLoop.h"
#include "decode/LineDecoder.h"
#include "display/DisplayBackend.h"
#include "display/ImageWindow.h"
#include "render/Renderer.h"
#include "sim/VirtualGrabber.h"

namespace quorvix {

namespace {

// Takes every presented picture top row first, with the place of the packet it came at.
class ShowingBackend final : public DisplayBackend {
public:
    ShowingBackend(const StreamState& stream, double eps, const std::function<void(const ShownPicture&)>& shown)
        : stream_(stream), eps_(eps), shown_(shown) {}

    void open(ImageWindow&, const std::string&, std::int32_t, std::int32_t) override {}
    bool present(const ImageWindow& window) override {
        const std::int32_t width = window.width();
        const std::int32_t height = window.height();
        pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                    window.pixel(x, y);
        const std::int32_t field = stream_.status.fieldNumber;
        const std::int32_t line = stream_.place.lineInField;
        shown_({pixels_, width, height, field, line, lineSeconds(field, line, eps_)});
        return true;
    }
    bool pump() override { return false; }
    bool queryKey(ArrowKey) override { return false; }

private:
    const StreamState& stream_;
    double eps_;
    const std::function<void(const ShownPicture&)>& shown_;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace

double lineSeconds(std::int32_t fieldNumber, std::int32_t lineInField, double eps) {
    const std::int64_t f = fieldNumber;
    const std::int64_t n = 625 * (f >= 0 ? f / 2 : (f - 1) / 2) + 313 * (f & 1) + lineInField;
    return static_cast<double>(n) * (2304.0 / (1.0 + eps * 1e-6)) / 36e6;
}

bool runLive(const LiveRunSettings& settings, const std::function<void(const ShownPicture&)>& shown) {
    Console quiet(stderr);
    std::FILE* devNull = std::fopen("/dev/null", "w");
    Console out(devNull != nullptr ? devNull : stderr);
    std::string error;
    const std::unique_ptr<UsbLink> link = makeVirtualGrabber(settings.sim, true, error);
    if (!link) {
        quiet.write(error + "\n");
        if (devNull != nullptr) std::fclose(devNull);
        return false;
    }
    const CaptureSettings capture = captureSettingsFor(settings.runMode);
    bool whole = false;
    {
        TransferLoop loop(*link, out, quiet);
        if (loop.start(capture.bytes()) == StartResult::Streaming) {
            ShowingBackend backend(loop.stream(), settings.sim.eps, shown);
            LineDecoder decoder(capture.secondSetOffset);
            const StreamState& stream = loop.stream();
            Renderer renderer({settings.runMode, ImageAdjust{}, capture.secondSetOffset, settings.deterministic,
                               settings.adaptive},
                              decoder, LiveStreamValues{stream.status.refBlank, stream.packetCount}, backend, out);
            LoopHooks hooks;
            hooks.packetSink = [&renderer](LinePacket packet, const PacketPlace& place) {
                return renderer.renderLine(packet, place);
            };
            hooks.pump = [] { return false; };
            hooks.dfPAL = [&decoder] { return decoder.dfPAL(); };
            hooks.timeAccumulator = &renderer.timeAccumulator();
            const auto buffers = static_cast<std::uint64_t>(std::ceil(settings.seconds * kBuffersPerSecond));
            whole = loop.run(hooks, buffers) == LoopEnd::DurationReached;
        }
    }
    if (devNull != nullptr) std::fclose(devNull);
    return whole;
}

}  // namespace quorvix
