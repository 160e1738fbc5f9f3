// Three renderers on one line decoder, fed a recorded stream as a run feeds its one: the first
// starts with the default settings and is given new ones after a few buffers (as the window's
// keys give them), the second starts with the new ones, the third keeps the defaults. From the
// mode's picture time after the change on (and the four fields a line is drawn from), the first
// two pictures are equal at every present, and at the end they are the stream's expected
// picture where the vectors have one for those settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "capture/CaptureSettings.h"
#include "capture/ReplayLink.h"
#include "capture/Transfer.h"
#include "capture/TransferLoop.h"
#include "decode/LineDecoder.h"
#include "render/Renderer.h"
#include "sim/SimOptions.h"
#include "sim/VirtualGrabber.h"
#include "tests/support/CapturedConsole.h"
#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

class PresentCount final : public PictureSink {
public:
    void begin(const quorvix::Picture&) override {}
    void present(const Presented&) override { ++presents; }
    bool finish(const quorvix::Picture*, std::uint64_t) override { return true; }
    int presents = 0;
};

struct Case {
    const char* vector;  // or, when it starts with "=", the virtual grabber's --sim value
    std::int32_t mode;
    ImageAdjust values;
    bool expectedPicture;        // the vector's picture was made with `values` in this mode
    std::int32_t pictureFields;  // the mode's picture time: 2.56 s in mode 0 ... 0.04 s in mode 6
    // Row 0 holds pixels that only the stream's first buffer draws (from lines stored before
    // its first field start numbered them) and that keep the settings the run started with.
    bool startUpPixels = false;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.vector << " in mode " << c.mode; }

// Whether rows `first` onwards are the same in both pictures.
bool sameFrom(const quorvix::Picture& a, const quorvix::Picture& b, std::int32_t first) {
    for (std::int32_t y = first; y < a.height(); ++y) {
        if (!std::ranges::equal(a.row(y), b.row(y))) return false;
    }
    return true;
}

// The virtual grabber's stream ends after this many buffers.
constexpr std::uint64_t kSimBuffers = 30;

std::unique_ptr<UsbLink> streamOf(const Case& c, Console& warnings, std::string& error) {
    if (c.vector[0] != '=') return ReplayLink::open(vectorsDir() + "/" + c.vector + ".qvx", true, warnings, error);
    SimOptionsError simError;
    const std::optional<SimOptions> sim = parseSimOptions(c.vector, &simError);
    if (!sim) {
        error = "bad --sim value " + std::string(c.vector);
        return nullptr;
    }
    return makeVirtualGrabber(*sim, /*unpaced=*/true, error);
}

// The change comes after this buffer's pump: the picture is partly drawn by then, and in every
// stream below a picture time and more is left.
constexpr std::uint64_t kChangeAfter = 12;
constexpr double kSlotsPerField = kBuffersPerSecond * 1024 / 50.0;
// Beyond the picture time, the fields a line is drawn from.
constexpr double kDrawnFromFields = 4;

class LiveSettings : public testing::TestWithParam<Case> {};

TEST_P(LiveSettings, ARendererGivenNewSettingsDrawsWhatOneStartedWithThemDraws) {
    const Case c = GetParam();
    CapturedConsole out;
    CapturedConsole errors;
    std::string error;
    const std::unique_ptr<UsbLink> link = streamOf(c, errors.console(), error);
    ASSERT_TRUE(link) << error;
    const CaptureSettings capture = captureSettingsFor(c.mode);
    TransferLoop loop(*link, out.console(), errors.console());
    ASSERT_EQ(loop.start(capture.bytes()), StartResult::Streaming);
    const std::unique_ptr<LineDecoder> decoder = LineDecoder::create(capture.secondSetOffset);
    const StreamState& stream = loop.stream();
    const LiveStreamValues live{stream.status.refBlank, stream.packetCount};
    const RenderSettings defaults{.runMode = c.mode, .adjust = {}, .secondSetOffset = capture.secondSetOffset,
                                  .deterministic = true};
    RenderSettings withValues = defaults;
    withValues.adjust = c.values;
    PresentCount changedPresents;
    PresentCount others;
    Renderer changed(defaults, *decoder, live, changedPresents, out.console());
    Renderer started(withValues, *decoder, live, others, out.console());
    Renderer unchanged(defaults, *decoder, live, others, out.console());

    std::uint64_t buffers = 0;
    std::optional<quorvix::Picture> startedAfterFirstBuffer;
    std::optional<std::uint64_t> changedAt;   // stream slot of the change
    bool differedAtChange = false;
    std::optional<std::uint64_t> equalSince;  // the field start from whose present on the two are equal
    LoopHooks hooks;
    hooks.packetSink = [&](LinePacket packet, const PacketPlace& place) {
        const int before = changedPresents.presents;
        for (Renderer* renderer : {&changed, &started, &unchanged}) renderer->beforeStore(place);
        decodeLinePacket(*decoder, packet, place);
        for (Renderer* renderer : {&changed, &started, &unchanged}) renderer->lineStored(place);
        if (changedPresents.presents == before || !changedAt) return;
        // A present: all three have drawn the same lines by now.
        const bool same = sameFrom(*changed.picture(), *started.picture(), c.startUpPixels ? 1 : 0);
        if (!same) equalSince.reset();
        if (same && !equalSince) equalSince = place.fieldStartSlot;
    };
    hooks.pump = [&] {
        if (++buffers == 1) startedAfterFirstBuffer = *started.picture();
        if (buffers == kChangeAfter) {
            changed.setAdjust(c.values);
            changedAt = stream.scannedSlots;
            differedAtChange = changed.picture() && *changed.picture() != *started.picture();
        }
        return false;
    };
    const bool sim = c.vector[0] == '=';
    const LoopEnd end = loop.run(hooks, sim ? std::optional(kSimBuffers) : std::nullopt);
    ASSERT_TRUE(end == LoopEnd::EndOfStream || end == LoopEnd::DurationReached);
    ASSERT_TRUE(changedAt);
    ASSERT_TRUE(differedAtChange) << "nothing drawn with the old settings yet: the change replaces nothing";
    ASSERT_NE(*unchanged.picture(), *started.picture()) << "the values do not change the picture";
    ASSERT_TRUE(equalSince) << "the pictures differ at the end of the stream";
    int startUp = 0;
    for (std::int32_t x = 0; x < changed.picture()->width(); ++x) {
        if (changed.picture()->pixel(x, 0) == started.picture()->pixel(x, 0)) continue;
        // Drawn with the first settings and never again, in every renderer.
        EXPECT_TRUE(c.startUpPixels) << "pixel " << x << ", 0";
        EXPECT_EQ(changed.picture()->pixel(x, 0), unchanged.picture()->pixel(x, 0)) << "pixel " << x << ", 0";
        EXPECT_EQ(started.picture()->pixel(x, 0), startedAfterFirstBuffer->pixel(x, 0)) << "pixel " << x << ", 0";
        ++startUp;
    }
    if (c.startUpPixels) std::printf("%d pixels of row 0 kept from the first buffer\n", startUp);
    const double fields = static_cast<double>(*equalSince - *changedAt) / kSlotsPerField;
    std::printf("%s in mode %d: equal %.1f fields after the change (picture time %d fields)\n", c.vector, c.mode,
                fields, c.pictureFields);
    EXPECT_LE(fields, c.pictureFields + kDrawnFromFields);

    if (c.expectedPicture) {
        const test::Picture expected = loadPicture(vectorsDir() + "/" + c.vector + ".png");
        ASSERT_EQ(expected.width, changed.picture()->width());
        ASSERT_EQ(expected.height, changed.picture()->height());
        long differences = 0;
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x) differences += changed.picture()->pixel(x, y) != expected.at(x, y);

        EXPECT_EQ(differences, 0) << "not the stream's expected picture";
    }
}

// Mode 4 on the virtual grabber with v-mode4's timebase error and noise (v-mode4 is too short
// for a picture time after the change).
INSTANTIATE_TEST_SUITE_P(
    EveryMode, LiveSettings,
    testing::Values(Case{"v-mode0", 0, {10, 200, 120}, false, 128}, Case{"v-mode1", 1, {10, 200, 120}, true, 64},
                    Case{"v-mode2", 2, {-20, 300, 80}, false, 32}, Case{"v-mode3", 3, {-20, 300, 80}, true, 16},
                    Case{"=card,eps=20,noise=1", 4, {5, 260, 140}, false, 16, true}, Case{"v-mode5", 5, {0, 230, 150}, true, 8},
                    Case{"v-mode6", 6, {10, 200, 120}, false, 2}),
    [](const testing::TestParamInfo<Case>& info) { return "mode" + std::to_string(info.param.mode); });

}  // namespace
}  // namespace quorvix::test
