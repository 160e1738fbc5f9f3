/*
 * Wires a simulated USB link, transfer loop, line decoder and renderer together and runs them on
 * the calling thread until the requested length of stream has passed. Packets go from the loop
 * through the line path to the decoder and renderer, whose pictures come back to a sink that calls
 * the caller's function. The sink and renderer also read the loop's stream state, so each picture
 * carries the field and line current at that moment.
 */
#include "tour/LiveRun.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/Console.h"
#include "base/PictureSink.h"
#include "capture/CaptureSettings.h"
#include "capture/TransferLoop.h"
#include "decode/LineDecoder.h"
#include "render/AdaptiveRenderer.h"
#include "render/LinePath.h"
#include "render/Renderer.h"
#include "sim/VirtualGrabber.h"

namespace quorvix {

namespace {

// Hands every presented picture over with the place of the packet it came at.
class ShownSink final : public PictureSink {
public:
    ShownSink(const StreamState& stream, double eps, const std::function<void(const ShownPicture&)>& shown)
        : stream_(stream), eps_(eps), shown_(shown) {}
    void watch(const Renderer& renderer) { renderer_ = &renderer; }

    void begin(const Picture&) override {}
    void present(const Presented& presented) override {
        const Picture& picture = presented.picture;
        const std::int32_t field = stream_.status.fieldNumber;
        const std::int32_t line = stream_.place.lineInField;
        // Null before watch() or when the renderer has no adaptive part; both counts are then 0.
        const AdaptiveRenderer* adaptive = renderer_ != nullptr ? renderer_->adaptiveRenderer() : nullptr;
        shown_({picture.pixels(), picture.width(), picture.height(), field, line, lineSeconds(field, line, eps_),
                adaptive != nullptr ? adaptive->samplesTested() : 0, adaptive != nullptr ? adaptive->changesFound() : 0});
    }
    bool finish(const Picture*, std::uint64_t) override { return true; }

private:
    // References, not copies: the stream state must be current at every present(), and the
    // caller's function must outlive the sink.
    const StreamState& stream_;
    double eps_;
    const std::function<void(const ShownPicture&)>& shown_;
    const Renderer* renderer_ = nullptr;
};

}  // namespace

double lineSeconds(std::int32_t fieldNumber, std::int32_t lineInField, double eps) {
    const std::int64_t f = fieldNumber;
    const std::int64_t n = 625 * (f >= 0 ? f / 2 : (f - 1) / 2) + 313 * (f & 1) + lineInField;
    return static_cast<double>(n) * (2304.0 / (1.0 + eps * 1e-6)) / 36e6;
}

bool runLive(const LiveRunSettings& settings, const std::function<void(const ShownPicture&)>& shown) {
    Console errors(stderr);
    Console quiet(nullptr);
    std::string error;
    const std::unique_ptr<UsbLink> link = settings.scene ? makeVirtualGrabber(settings.sim, *settings.scene, true)
                                                         : makeVirtualGrabber(settings.sim, true, error);
    if (!link) {
        errors.write(error + "\n");
        return false;
    }
    const CaptureSettings capture = captureSettingsFor(settings.runMode);
    const std::unique_ptr<LineDecoder> decoder = LineDecoder::create(capture.secondSetOffset);
    if (!decoder) {
        errors.write("quorvix: out of memory for the line store\n");
        return false;
    }
    TransferLoop loop(*link, quiet, errors, steadyReportClock(), LoopOutput::Quiet);
    if (loop.start(capture.bytes()) != StartResult::Streaming) return false;
    const StreamState& stream = loop.stream();
    ShownSink sink(stream, settings.sim.eps, shown);
    Renderer renderer({settings.runMode, ImageAdjust{}, capture.secondSetOffset, settings.deterministic, settings.adaptive},
                      *decoder, LiveStreamValues{stream.status.refBlank, stream.packetCount}, sink, quiet);
    // The renderer needs the sink to be constructed, so the sink learns of the renderer only
    // afterwards, before any packet flows.
    sink.watch(renderer);
    LoopHooks hooks;
    hooks.packetSink = LinePath{*decoder, renderer};
    hooks.pump = [] { return false; };
    hooks.dfPAL = [&decoder] { return decoder->dfPAL(); };
    // Rounded up, so a fractional buffer count runs one whole buffer more rather than falling
    // short.
    const auto buffers = static_cast<std::uint64_t>(std::ceil(settings.seconds * kBuffersPerSecond));
    // Any other end returns false, though pictures may already have been handed over.
    return loop.run(hooks, buffers) == LoopEnd::DurationReached;
}

}  // namespace quorvix
