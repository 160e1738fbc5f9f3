// Three renderers on one line decoder, fed a recorded stream as a run feeds its one: the first
// starts with the default settings and is given new ones after a few buffers (as the window's
// keys give them), the second starts with the new ones, the third keeps the defaults. From the
// mode's picture time after the change on (and the four fields a line is drawn from), the first
// two pictures are equal at every present, and at the end they are the stream's expected
// picture where the vectors have one for those settings. Mode 6 with its workers, whose
// pictures differ from run to run, comes close by PSNR (also under ThreadSanitizer).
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

// The change comes after this buffer's pump: the picture is partly drawn by then, and in every
// stream below a picture time and more is left.
constexpr std::uint64_t kChangeAfter = 12;
// The virtual grabber's stream ends after this many buffers.
constexpr std::uint64_t kSimBuffers = 30;
constexpr double kSlotsPerField = kBuffersPerSecond * 1024 / 50.0;
// Beyond the picture time, the fields a line is drawn from.
constexpr double kDrawnFromFields = 4;

// Whether rows `first` onwards are the same in both pictures.
bool sameFrom(const quorvix::Picture& a, const quorvix::Picture& b, std::int32_t first) {
    for (std::int32_t y = first; y < a.height(); ++y) {
        if (!std::ranges::equal(a.row(y), b.row(y))) return false;
    }
    return true;
}

test::Picture comparable(const quorvix::Picture& picture) {
    return {picture.width(), picture.height(), {picture.pixels().begin(), picture.pixels().end()}};
}

// The three renderers' run over the case's stream.
class ThreeRenderers {
public:
    ThreeRenderers(const Case& c, bool deterministic) : case_(c) {
        if (c.vector[0] != '=') {
            link_ = ReplayLink::open(vectorsDir() + "/" + c.vector + ".qvx", true, errors_.console(), error_);
        } else if (const std::optional<SimOptions> sim = parseSimOptions(c.vector)) {
            link_ = makeVirtualGrabber(*sim, /*unpaced=*/true, error_);
        }
        if (!link_) return;
        const CaptureSettings capture = captureSettingsFor(c.mode);
        loop_ = std::make_unique<TransferLoop>(*link_, out_.console(), errors_.console());
        started_ = loop_->start(capture.bytes()) == StartResult::Streaming;
        decoder_ = LineDecoder::create(capture.secondSetOffset);
        const StreamState& stream = loop_->stream();
        const LiveStreamValues live{stream.status.refBlank, stream.packetCount};
        const RenderSettings defaults{.runMode = c.mode, .adjust = {}, .secondSetOffset = capture.secondSetOffset,
                                      .deterministic = deterministic};
        RenderSettings withValues = defaults;
        withValues.adjust = c.values;
        changed = std::make_unique<Renderer>(defaults, *decoder_, live, changedPresents_, out_.console());
        started = std::make_unique<Renderer>(withValues, *decoder_, live, others_, out_.console());
        unchanged = std::make_unique<Renderer>(defaults, *decoder_, live, others_, out_.console());
    }

    bool streaming() const { return started_; }
    const std::string& error() const { return error_; }

    LoopEnd run() {
        LoopHooks hooks;
        hooks.packetSink = [this](LinePacket packet, const PacketPlace& place) {
            const int before = changedPresents_.presents;
            for (Renderer* renderer : {changed.get(), started.get(), unchanged.get()}) renderer->beforeStore(place);
            decodeLinePacket(*decoder_, packet, place);
            for (Renderer* renderer : {changed.get(), started.get(), unchanged.get()}) renderer->lineStored(place);
            if (changedPresents_.presents == before || !changedAt) return;
            // A present: all three have drawn the same lines by now.
            const bool same = sameFrom(*changed->picture(), *started->picture(), case_.startUpPixels ? 1 : 0);
            if (!same) equalSince.reset();
            if (same && !equalSince) equalSince = place.fieldStartSlot;
        };
        hooks.pump = [this] {
            if (++buffers_ == 1) startedAfterFirstBuffer = *started->picture();
            if (buffers_ == kChangeAfter) {
                changed->setAdjust(case_.values);
                changedAt = loop_->stream().scannedSlots;
                differedAtChange = changed->picture() && *changed->picture() != *started->picture();
            }
            return false;
        };
        const bool sim = case_.vector[0] == '=';
        return loop_->run(hooks, sim ? std::optional(kSimBuffers) : std::nullopt);
    }

    std::optional<quorvix::Picture> startedAfterFirstBuffer;
    std::optional<std::uint64_t> changedAt;   // stream slot of the change
    bool differedAtChange = false;
    std::optional<std::uint64_t> equalSince;  // the field start from whose present on the first two are equal

private:
    const Case case_;
    CapturedConsole out_;
    CapturedConsole errors_;
    std::string error_;
    std::unique_ptr<UsbLink> link_;
    std::unique_ptr<TransferLoop> loop_;
    bool started_ = false;
    std::unique_ptr<LineDecoder> decoder_;
    PresentCount changedPresents_;
    PresentCount others_;
    std::uint64_t buffers_ = 0;

public:
    // Declared last, so they go first: mode 6's workers stop before the decoder they read.
    std::unique_ptr<Renderer> changed, started, unchanged;
};

class LiveSettings : public testing::TestWithParam<Case> {};

TEST_P(LiveSettings, ARendererGivenNewSettingsDrawsWhatOneStartedWithThemDraws) {
    const Case c = GetParam();
    ThreeRenderers runs(c, /*deterministic=*/true);
    ASSERT_TRUE(runs.streaming()) << runs.error();
    const LoopEnd end = runs.run();
    ASSERT_TRUE(end == LoopEnd::EndOfStream || end == LoopEnd::DurationReached);
    ASSERT_TRUE(runs.changedAt);
    ASSERT_TRUE(runs.differedAtChange) << "nothing drawn with the old settings yet: the change replaces nothing";
    const quorvix::Picture& changed = *runs.changed->picture();
    const quorvix::Picture& started = *runs.started->picture();
    ASSERT_NE(*runs.unchanged->picture(), started) << "the values do not change the picture";
    ASSERT_TRUE(runs.equalSince) << "the pictures differ at the end of the stream";
    int startUp = 0;
    for (std::int32_t x = 0; x < changed.width(); ++x) {
        if (changed.pixel(x, 0) == started.pixel(x, 0)) continue;
        // Drawn with the first settings and never again, in every renderer.
        EXPECT_TRUE(c.startUpPixels) << "pixel " << x << ", 0";
        EXPECT_EQ(changed.pixel(x, 0), runs.unchanged->picture()->pixel(x, 0)) << "pixel " << x << ", 0";
        EXPECT_EQ(started.pixel(x, 0), runs.startedAfterFirstBuffer->pixel(x, 0)) << "pixel " << x << ", 0";
        ++startUp;
    }
    if (c.startUpPixels) std::printf("%d pixels of row 0 kept from the first buffer\n", startUp);
    const double fields = static_cast<double>(*runs.equalSince - *runs.changedAt) / kSlotsPerField;
    std::printf("%s in mode %d: equal %.1f fields after the change (picture time %d fields)\n", c.vector, c.mode,
                fields, c.pictureFields);
    EXPECT_LE(fields, c.pictureFields + kDrawnFromFields);

    if (c.expectedPicture) {
        EXPECT_EQ(countDifferences(comparable(changed), loadPicture(vectorsDir() + "/" + c.vector + ".png")), 0)
            << "not the stream's expected picture";
    }
}

// Mode 4 on the virtual grabber with v-mode4's timebase error and noise (v-mode4 is too short
// for a picture time after the change).
INSTANTIATE_TEST_SUITE_P(
    EveryMode, LiveSettings,
    testing::Values(Case{"v-mode0", 0, {10, 200, 120}, false, 128}, Case{"v-mode1", 1, {10, 200, 120}, true, 64},
                    Case{"v-mode2", 2, {-20, 300, 80}, false, 32}, Case{"v-mode3", 3, {-20, 300, 80}, true, 16},
                    Case{"=card,eps=20,noise=1", 4, {5, 260, 140}, false, 16, true},
                    Case{"v-mode5", 5, {0, 230, 150}, true, 8}, Case{"v-mode6", 6, {10, 200, 120}, false, 2}),
    [](const testing::TestParamInfo<Case>& info) { return "mode" + std::to_string(info.param.mode); });

// With workers the new settings travel with the hand-outs to the workers' threads; the threaded
// pictures read dfPAL and refBlank as they stand, so they are compared by PSNR: the changed
// picture is far closer to the one started with the settings than the unchanged one is (on
// an idle machine some 88 dB against 29; under AddressSanitizer on a loaded one the workers'
// timing alone takes it down to 39).
TEST(LiveSettingsThreaded, ModeSixWithWorkersComesCloseToARunStartedWithTheSettings) {
    ThreeRenderers runs(Case{"v-mode6", 6, {10, 200, 120}, false, 2}, /*deterministic=*/false);
    ASSERT_TRUE(runs.streaming()) << runs.error();
    ASSERT_EQ(runs.run(), LoopEnd::EndOfStream);
    const test::Picture started = comparable(*runs.started->picture());
    const double changedDb = psnr(comparable(*runs.changed->picture()), started);
    const double unchangedDb = psnr(comparable(*runs.unchanged->picture()), started);
    std::printf("with workers: changed %.1f dB, unchanged %.1f dB from the run started with the settings\n",
                changedDb, unchangedDb);
    EXPECT_GE(changedDb, unchangedDb + 6.0);
}

}  // namespace
}  // namespace quorvix::test
