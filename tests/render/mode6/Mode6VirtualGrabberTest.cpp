// Mode 6 end to end in-process: the virtual grabber's link, the transfer loop, the line decoder
// and the renderer, wired as a run wires them, deterministic, with a picture sink that notes at
// which field and line each present comes. The planes are read at every view pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureSettings.h"
#include "capture/TransferLoop.h"
#include "decode/LineDecoder.h"
#include "render/LinePath.h"
#include "render/Mode6Pipeline.h"
#include "render/Mode6Views.h"
#include "render/Renderer.h"
#include "sim/VirtualGrabber.h"
#include "tests/support/CapturedConsole.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

struct PresentAt {
    std::int32_t fieldNumber = 0;
    std::int32_t lineInField = 0;
};

class PresentLog final : public PictureSink {
public:
    explicit PresentLog(const StreamState& stream) : stream_(stream) {}
    void begin(const Picture&) override {}
    void present(const Presented&) override {
        presents.push_back({stream_.status.fieldNumber, stream_.place.lineInField});
    }
    bool finish(const Picture*, std::uint64_t) override { return true; }

    std::vector<PresentAt> presents;

private:
    const StreamState& stream_;
};

template <class Cell>
void copyPlane(const Plane<Cell>& from, Plane<Cell>& to) {
    for (std::int32_t i = 0; i < from.size(); ++i) to.store(i, from.load(i));
}

// What a view pass saw and left: the planes its composition read, the planes after its
// hand-out's jobs ran, and the picture it presented.
struct ViewPass {
    std::int32_t fieldNumber;
    const Mode6Planes& composedFrom;
    const Mode6Planes& afterJobs;
    const Picture& window;
};

// One mode 6 run on the unpaced virtual grabber, wired as runOnLink wires it (with --deterministic),
// presenting to the test's sink instead of the window.
class Mode6SimRun {
public:
    explicit Mode6SimRun(const SimOptions& sim) {
        link_ = makeVirtualGrabber(sim, /*unpaced=*/true, error_);
        if (!link_) return;
        loop_ = std::make_unique<TransferLoop>(*link_, out_.console(), errors_.console());
        started_ = loop_->start(capture_.bytes()) == StartResult::Streaming;
        decoder_ = LineDecoder::create(capture_.secondSetOffset);
        backend_ = std::make_unique<PresentLog>(loop_->stream());
        const StreamState& stream = loop_->stream();
        renderer_ = std::make_unique<Renderer>(renderSettings_, *decoder_,
                                               LiveStreamValues{stream.status.refBlank, stream.packetCount}, *backend_,
                                               out_.console());
    }

    bool started() const { return started_; }
    const std::string& error() const { return error_; }
    const std::vector<PresentAt>& presents() const { return backend_->presents; }
    const StreamState& stream() const { return loop_->stream(); }

    // Streams up to `buffers` buffers; `onViewPass` gets every view pass and may end the run
    // (after the buffer, with no view pass seen after its false).
    LoopEnd run(std::uint64_t buffers, const std::function<bool(const ViewPass&)>& onViewPass) {
        LoopHooks hooks;
        bool stopped = false;
        hooks.packetSink = [&](LinePacket packet, const PacketPlace& place) {
            const StreamState& stream = loop_->stream();
            const bool viewPass = stream.place.lineInField == 20 && (stream.status.fieldNumber & 1) != 0;
            const Mode6Pipeline* pipeline = renderer_->mode6Pipeline();
            if (viewPass && pipeline) copyPlanes(pipeline->planes());
            LinePath{*decoder_, *renderer_}(packet, place);
            if (!viewPass || stopped) return;
            stopped = !onViewPass(ViewPass{stream.status.fieldNumber, composedFrom_,
                                           renderer_->mode6Pipeline()->planes(), *renderer_->picture()});
        };
        hooks.stopRequested = [&stopped] { return stopped; };
        hooks.dfPAL = [this] { return decoder_->dfPAL(); };
        hooks.viewPassTime = [this] { return renderer_->takeViewPassTime(); };
        return loop_->run(hooks, buffers);
    }

private:
    void copyPlanes(const Mode6Planes& planes) {
        copyPlane(planes.quadRgb, composedFrom_.quadRgb);
        copyPlane(planes.quadLuma, composedFrom_.quadLuma);
        copyPlane(planes.lumaChange, composedFrom_.lumaChange);
        copyPlane(planes.pairRgb, composedFrom_.pairRgb);
    }

    CapturedConsole out_;
    CapturedConsole errors_;
    std::string error_;
    std::unique_ptr<UsbLink> link_;
    std::unique_ptr<TransferLoop> loop_;
    bool started_ = false;
    CaptureSettings capture_ = captureSettingsFor(6);
    RenderSettings renderSettings_{.runMode = 6, .adjust = {}, .secondSetOffset = capture_.secondSetOffset,
                                   .deterministic = true};
    std::unique_ptr<LineDecoder> decoder_;
    std::unique_ptr<PresentLog> backend_;
    std::unique_ptr<Renderer> renderer_;
    Mode6Planes composedFrom_;
};

// The cells the view pass visits: rows 1..575, even columns in odd rows, odd in even rows.
template <class Visit>
void forEachVisitedCell(Visit&& visit) {
    for (std::int32_t c = 1; c < kPlaneRows; ++c) {
        for (std::int32_t i = (c & 1) != 0 ? 0 : 1; i < kPlaneWidth; i += 2) visit(i, c, i + kPlaneWidth * c);
    }
}

// A picture file of one colour that fills the sampled area, so that any cell the quad
// decode stores differs from the black the planes start with.
std::string writeUniformPicture(const std::string& dir, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::string path = dir + "/uniform.ppm";
    std::ofstream file(path, std::ios::binary);
    file << "P6\n1888 576\n255\n";
    const char pixel[3] = {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    for (int n = 0; n < 1888 * 576; ++n) file.write(pixel, 3);
    return path;
}

TEST(Mode6OnTheVirtualGrabber, StillPictureHasEveryVisitedCellWrittenWithinFourFramesOfTheFirstDecode) {
    SimOptions sim;
    sim.scene = writeUniformPicture(scratchDir(), 200, 120, 60);
    Mode6SimRun run(sim);
    ASSERT_TRUE(run.started()) << run.error();

    // 1 for the view pass whose jobs first wrote a quad cell (at field 5: slot 511, a field the
    // stream never delivered, with fields 0, 3 and 4).
    int framesSinceFirstDecode = 0;
    long unwritten = -1;
    run.run(16, [&](const ViewPass& pass) {
        long written = 0;
        long visited = 0;
        forEachVisitedCell([&](std::int32_t, std::int32_t, std::int32_t d) {
            ++visited;
            written += pass.afterJobs.quadRgb.load(d) != 0 || pass.afterJobs.quadLuma.load(d) != 0;
        });
        if (framesSinceFirstDecode == 0 && written == 0) return true;
        ++framesSinceFirstDecode;
        unwritten = visited - written;
        return unwritten != 0 && framesSinceFirstDecode < 8;
    });
    EXPECT_EQ(unwritten, 0);
    EXPECT_LE(framesSinceFirstDecode, 4);
    RecordProperty("FramesToWriteEveryVisitedCell", framesSinceFirstDecode);
}

// The ball of the "ball" scene: a disc of 60 rows radius at row 360 whose centre column
// moves from -146.25 right by 2180.5 columns every 2 s, each line at its own start time.
double ballCentreAt(std::int32_t field, std::int32_t row) {
    const std::int32_t parity = field & 1;
    const std::int32_t line = (row + 44 - parity) / 2;
    const double n = 625.0 * std::floor(field / 2.0) + 313.0 * parity + line;
    const double seconds = n * 64e-6;
    const double turns = seconds / 2.0;
    return -146.25 + (turns - std::floor(turns)) * (1888 + 292.5);
}

// How far plane cell (x, y) lies outside the ball of `field`, in rows (negative inside). A
// plane column spans four picture columns; 2.4375 picture columns make one row's height.
double outsideBall(std::int32_t field, std::int32_t x, std::int32_t y) {
    const double dx = (4.0 * x + 2.0 + 0.5 - ballCentreAt(field, y)) / 2.4375;
    const double dy = y + 0.5 - 360.0;
    return std::sqrt(dx * dx + dy * dy) - 60.0;
}

// The ball is red (230, 40, 40); the pair decode of its body keeps red well above the rest.
bool looksLikeTheBall(std::uint32_t pixel) {
    const int r = static_cast<int>(pixel >> 16 & 0xFF);
    const int g = static_cast<int>(pixel >> 8 & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    return r > g + 60 && r > b + 60;
}

// The colour bars of the card: rows 0..143, far above the ball's rows 300..419.
inline constexpr std::int32_t kLastBarRow = 143;
// Rows outside the ball's edge that its luma change still reaches through the band limits
// and the five-cell motion sum (at most 4.3 measured).
inline constexpr double kPathMargin = 6.0;
// Rows inside the ball's edge beyond which the pair decode shows the ball's colour.
inline constexpr double kBodyMargin = 4.0;

// Presents expected when the stream stopped at `lineInField` of `fieldNumber`: one at line 20
// of every odd field reached.
std::size_t viewPassesUpTo(std::int32_t fieldNumber, std::int32_t lineInField) {
    const std::int32_t lastOdd = (fieldNumber & 1) != 0 && lineInField < 20 ? fieldNumber - 2 : fieldNumber;
    return static_cast<std::size_t>((lastOdd + 1) / 2);
}

// What one view pass of the ball scene showed, cell by cell.
struct BallPassFigures {
    long moving = 0;             // w = 255
    long movingShownAsPair = 0;  // ... whose window pixels both equal pairRgb
    long movingPairDiffers = 0;  // ... where pairRgb and quadRgb differ, so the check can tell them apart
    long movingInsideBall = 0;   // ... deep inside the ball of every field the pair plane shows
    long insideShownRed = 0;     // ... whose pairRgb has the ball's colour
    long weightedOffPath = 0;    // w > 0 away from every ball position the planes can hold
    long still = 0;              // w = 0
    long stillShownAsQuad = 0;   // ... whose window pixels both equal quadRgb
    long barsStill = 0;          // visited cells of the colour bars with w = 0
};

BallPassFigures ballPassFigures(const ViewPass& pass) {
    // Composed at field s from the jobs of slot a = s - 8 and before. The pair decode read
    // fields a and a + 1, but renews only half the column classes of the even rows each
    // frame, so its cells come from fields a - 2 .. a + 1. The quad decode renews half the
    // classes each frame, each against its decode of two frames before, so the luma change
    // spans fields a - 6 .. a + 5.
    const std::int32_t a = pass.fieldNumber - 8;
    const Mode6Planes& planes = pass.composedFrom;
    BallPassFigures f;
    forEachVisitedCell([&](std::int32_t i, std::int32_t c, std::int32_t d) {
        const std::int32_t w = motionWeight(planes.lumaChange, d);
        const std::uint32_t quad = planes.quadRgb.load(d);
        const std::uint32_t pair = planes.pairRgb.load(d);
        // View 8 writes the cell and the one above; the window ends at row 572.
        const auto shows = [&](std::uint32_t pixel) {
            return c >= pass.window.height() ||
                   (pass.window.pixel(i, c) == pixel && pass.window.pixel(i, c - 1) == pixel);
        };
        double nearestBall = outsideBall(a - 6, i, c);
        for (std::int32_t field = a - 5; field <= a + 5; ++field) {
            nearestBall = std::min(nearestBall, outsideBall(field, i, c));
        }
        if (w > 0 && nearestBall > kPathMargin) ++f.weightedOffPath;
        if (w == 0) {
            ++f.still;
            f.stillShownAsQuad += shows(quad);
            f.barsStill += c <= kLastBarRow;
        }
        if (w != 255) return;
        ++f.moving;
        f.movingShownAsPair += shows(pair);
        f.movingPairDiffers += pair != quad;
        double insideShown = outsideBall(a - 2, i, c);
        for (std::int32_t field = a - 1; field <= a + 1; ++field) {
            insideShown = std::max(insideShown, outsideBall(field, i, c));
        }
        if (insideShown < -kBodyMargin) {
            ++f.movingInsideBall;
            f.insideShownRed += looksLikeTheBall(pair);
        }
    });
    return f;
}

TEST(Mode6OnTheVirtualGrabber, BallIsShownFromThePairDecodeWhereItMovesAndTheStillCardFromTheQuadDecode) {
    SimOptions sim;
    sim.scene = "ball";
    Mode6SimRun run(sim);
    ASSERT_TRUE(run.started()) << run.error();
    std::size_t viewPasses = 0;
    int passesChecked = 0;
    run.run(12, [&](const ViewPass& pass) {
        ++viewPasses;
        // Up to field 13 the view shows cells whose only decode so far counts its change from black.
        if (pass.fieldNumber < 15) return true;
        ++passesChecked;
        const BallPassFigures f = ballPassFigures(pass);
        SCOPED_TRACE("view pass at field " + std::to_string(pass.fieldNumber));
        EXPECT_GE(f.moving, 2000);
        EXPECT_EQ(f.movingShownAsPair, f.moving);
        EXPECT_GE(f.movingPairDiffers, f.moving * 9 / 10);
        EXPECT_GE(f.movingInsideBall, 500);
        EXPECT_EQ(f.insideShownRed, f.movingInsideBall);
        EXPECT_EQ(f.weightedOffPath, 0);
        EXPECT_EQ(f.stillShownAsQuad, f.still);
        EXPECT_EQ(f.barsStill, kLastBarRow * kPlaneWidth / 2);
        return true;
    });
    EXPECT_GE(passesChecked, 10);

    // One present per view pass, each at line 20 of the next odd field.
    const std::vector<PresentAt>& presents = run.presents();
    EXPECT_EQ(viewPasses, presents.size());
    EXPECT_EQ(presents.size(), viewPassesUpTo(run.stream().status.fieldNumber, run.stream().place.lineInField));
    for (std::size_t k = 0; k < presents.size(); ++k) {
        EXPECT_EQ(presents[k].fieldNumber, static_cast<std::int32_t>(2 * k + 1)) << "present " << k;
        EXPECT_EQ(presents[k].lineInField, 20) << "present " << k;
    }
}

}  // namespace
}  // namespace quorvix::test
