// The window's pump as the transfer loop calls it, on a backend that answers each pump with
// scripted key requests: the picture settings' steps, the pause of a paced replay (the pump
// stays until Space again, the quit or a signal), and the end of a replay.
#include "app/WindowPump.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/StreamFile.h"
#include "capture/Transfer.h"
#include "decode/LineDecoder.h"
#include "render/ModePictures.h"
#include "tests/display/RecordingBackend.h"
#include "tests/support/CapturedConsole.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

constexpr SettingStep up(PictureSetting setting) { return {setting, true}; }
constexpr SettingStep down(PictureSetting setting) { return {setting, false}; }
// No setting steps, only the pause key.
const WindowRequests kSpace{{}, true};

// Gives each test a paced replay of two buffers and a window on the scripted backend. The order of
// the members matters: the window is built on the backend, and the renderer on the decoder, the
// two counters, the sinks and the console, so those are declared before it.
class Pump : public ::testing::Test {
protected:
    Pump() {
        const std::string path = scratchDir() + "/two.qvx";
        const StreamHeader header = makeStreamHeader(captureSettingsFor(1).bytes());
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        const std::vector<char> buffer(kTransferBytes, 0);
        for (int i = 0; i < 2; ++i) file.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // Closed before the replay opens it, so that no bytes are still waiting in the stream's
        // buffer.
        file.close();
        std::string error;
        replay = ReplayLink::open(path, /*unpaced=*/false, errors.console(), error);
        // An EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_TRUE(replay) << error;
        window.begin(picture);
    }
    // A null pausable stands for a run that Space cannot pause. The pump shares the fixture's
    // status, backend and signals, so a test can look at them after a call.
    WindowPump makePump(ReplayLink* pausable) {
        return WindowPump(backend, renderer, status, &window, pausable, signals, ImageAdjust{});
    }
    std::string title() const { return window.title(); }

    CapturedConsole out;
    CapturedConsole errors;
    EndSignals signals;
    std::unique_ptr<ReplayLink> replay;
    RecordingBackend backend;
    Picture picture = *blankPicture(1);
    ImageWindow window{backend, 1, "1.28 s"};
    std::unique_ptr<LineDecoder> decoder = LineDecoder::create(0);
    std::atomic<std::int32_t> refBlank{0};
    std::atomic<std::int32_t> packetCount{0};
    PictureSinks none;
    Renderer renderer{RenderSettings{.runMode = 1, .adjust = {}, .secondSetOffset = 0, .deterministic = false}, *decoder, LiveStreamValues{refBlank, packetCount}, none,
                      out.console()};
    ViewStatus status{.runMode = 1};
};

TEST_F(Pump, SettingStepsChangeTheValuesTheStatusLineShows) {
    WindowPump pump = makePump(nullptr);
    EXPECT_EQ((std::array{status.brightness, status.contrast, status.color}), (std::array{0, 230, 100}));
    // One entry is used up by each pump. The first takes brightness from 0 in two steps of 5 to 10
    // and colour from 100 down to 90; the second takes contrast from 230 to 240.
    backend.requests = {{{up(PictureSetting::Brightness), up(PictureSetting::Brightness), down(PictureSetting::Color)}},
                        {{up(PictureSetting::Contrast)}}};
    EXPECT_FALSE(pump());
    EXPECT_EQ(pump.adjust(), (ImageAdjust{10, 230, 90}));
    EXPECT_FALSE(pump());
    // The script is used up by now: a pump without requests keeps the values, and its status shows
    // both earlier changes.
    EXPECT_FALSE(pump());
    EXPECT_EQ(pump.adjust(), (ImageAdjust{10, 240, 90}));
    EXPECT_EQ(backend.shownStatus.back().brightness, 10);
    EXPECT_EQ(backend.shownStatus.back().contrast, 240);
    EXPECT_EQ(backend.shownStatus.back().color, 90);
    EXPECT_FALSE(backend.shownStatus.back().pausable);
    EXPECT_EQ(backend.pumps, 3);
    EXPECT_TRUE(backend.titles.empty());
}

TEST_F(Pump, SpaceOnAPacedReplayStaysInThePumpUntilSpaceAgainAndTheKeysStillStep) {
    WindowPump pump = makePump(replay.get());
    // The first call takes four entries: Space pauses, an empty pump keeps waiting, the contrast
    // steps to 240, and Space resumes. The fifth is left for the second call, which pumps once.
    backend.requests = {kSpace, {}, {{up(PictureSetting::Contrast)}}, kSpace, {}};
    EXPECT_FALSE(pump());
    EXPECT_EQ(backend.pumps, 4) << "one pass, three while paused";
    // The pause sets the title once, however many pumps it lasts, and resuming puts the plain one
    // back.
    EXPECT_EQ(backend.titles, (std::vector<std::string>{title() + " \u2014 paused", title()}));
    EXPECT_EQ(pump.adjust().contrast, 240);
    ASSERT_GE(backend.shownStatus.size(), 3u);
    EXPECT_TRUE(backend.shownStatus[1].paused && backend.shownStatus[1].pausable);
    EXPECT_EQ(backend.shownStatus.back().contrast, 240) << "shown while paused";
    EXPECT_FALSE(status.paused);
    EXPECT_FALSE(pump());
    EXPECT_EQ(backend.pumps, 5) << "playing again";
}

TEST_F(Pump, SpaceMeansNothingWithoutAPacedReplay) {
    WindowPump pump = makePump(nullptr);
    // Were Space to pause here, the first call would also take the second entry, and the count of
    // two pumps after two calls would not hold.
    backend.requests = {kSpace, kSpace};
    EXPECT_FALSE(pump());
    EXPECT_FALSE(pump());
    EXPECT_EQ(backend.pumps, 2);
    EXPECT_TRUE(backend.titles.empty());
}

TEST_F(Pump, TheQuitOrASignalEndsThePause) {
    {
        WindowPump pump = makePump(replay.get());
        backend.requests = {kSpace};
        // Pump 1 takes Space, pump 2 finds nothing, and pump 3 brings the quit while still paused.
        backend.quitAtPump = 3;
        EXPECT_TRUE(pump()) << "the window's quit, while paused";
        EXPECT_EQ(backend.titles.back(), title());
    }
    backend.pumps = 0;
    // No pump has this number, so only the signal can end the second pause.
    backend.quitAtPump = -1;
    WindowPump pump = makePump(replay.get());
    backend.requests = {kSpace};
    // Raised before the call, so it is already pending when Space starts the pause: one pump takes
    // the key, one more runs while paused, and the call returns. The fixture's signals must have
    // taken over SIGTERM, whose default action would end the test program.
    std::raise(SIGTERM);
    EXPECT_FALSE(pump()) << "the loop ends the run on the signal";
    EXPECT_EQ(backend.pumps, 2);
}

TEST_F(Pump, AtTheEndOfAReplayTheTitleSaysSoAndTheKeysChangeNothing) {
    WindowPump pump = makePump(replay.get());
    // A step and Space in the same pump: neither may act once the replay is over, so the
    // adjustment stays at its defaults and no paused title appears.
    backend.requests = {{{up(PictureSetting::Brightness)}, true}, {}};
    backend.quitAtPump = 3;
    pump.showUntilClosed(picture);
    EXPECT_EQ(backend.pumps, 3);
    EXPECT_EQ(backend.titles, (std::vector<std::string>{title() + " \u2014 replay ended"}));
    // Compared by address: the backend is handed the caller's own picture, not a copy.
    EXPECT_EQ(backend.presentedPicture, &picture);
    EXPECT_EQ(pump.adjust(), ImageAdjust{});
    EXPECT_FALSE(backend.shownStatus.back().pausable) << "no Space to offer";
}

}  // namespace
}  // namespace quorvix::test
