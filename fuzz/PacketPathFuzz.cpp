// Any buffers through the packet path: the transfer loop's scan, the line decoder and the
// renderer of the mode the input names (mode 6 and the adaptive picture deterministic, so a
// crash repeats).
// Input: mode byte (mode = its low bits mod 7; bit 7 set: --adaptive, which takes modes 3
// and 6), brightness, contrast and colour (int32 little-endian each), then the bytes the link
// would deliver, scanned in buffers of the link's size.
#include <cstdint>
#include <memory>
#include <span>

#include "capture/CaptureSettings.h"
#include "capture/LibusbLink.h"
#include "capture/Transfer.h"
#include "capture/TransferLoop.h"
#include "base/LittleEndian.h"
#include "decode/LineDecoder.h"
#include "fuzz/FuzzConsole.h"
#include "render/LinePath.h"
#include "render/Renderer.h"

namespace {
constexpr std::size_t kPrefixBytes = 13;

// The run's outputs read the picture; here nothing does, the drawing is what is fuzzed.
class NoOutputs final : public quorvix::PictureSink {
public:
    void begin(const quorvix::Picture&) override {}
    void present(const quorvix::Presented&) override {}
    bool finish(const quorvix::Picture*, std::uint64_t) override { return true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kPrefixBytes) return 0;
    const std::span<const std::uint8_t> input(data, size);
    quorvix::RenderSettings settings;
    settings.runMode = (input[0] & 0x7F) % 7;
    settings.adaptive = (input[0] & 0x80) != 0 && (settings.runMode == 3 || settings.runMode == 6);
    settings.adjust.brightness = static_cast<std::int32_t>(quorvix::getLittleEndian32(data + 1));
    settings.adjust.contrast = static_cast<std::int32_t>(quorvix::getLittleEndian32(data + 5));
    settings.adjust.color = static_cast<std::int32_t>(quorvix::getLittleEndian32(data + 9));
    settings.secondSetOffset = quorvix::captureSettingsFor(settings.runMode).secondSetOffset;
    settings.deterministic = true;

    quorvix::Console& console = quorvix::fuzz::nullConsole();
    // A link the loop never starts: only its scan runs here.
    const std::unique_ptr<quorvix::UsbLink> link = quorvix::makeLibusbLink();
    quorvix::TransferLoop loop(*link, console, console);
    const std::unique_ptr<quorvix::LineDecoder> decoder = quorvix::LineDecoder::create(settings.secondSetOffset);
    if (!decoder) return 0;
    NoOutputs outputs;
    const quorvix::StreamState& stream = loop.stream();
    quorvix::Renderer renderer(settings, *decoder, quorvix::LiveStreamValues{stream.status.refBlank, stream.packetCount},
                               outputs, console);
    const quorvix::PacketSink sink = quorvix::LinePath{*decoder, renderer};
    for (std::span<const std::uint8_t> rest = input.subspan(kPrefixBytes); !rest.empty();) {
        const std::size_t n = std::min(rest.size(), quorvix::kTransferBytes);
        loop.scan(rest.first(n), sink);
        rest = rest.subspan(n);
    }
    return 0;
}
