// The run's outputs as app/ chooses them: the window each mode opens, and the order in which
// the outputs finish.
#include "app/RunOutputs.h"

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "render/ModePictures.h"
#include "tests/display/RecordingBackend.h"
#include "tests/support/CapturedConsole.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

// Takes the arguments by value so that it can append --headless, then sends them through the real
// parser. The check does not stop the test: a refused line is reported with the parser's message
// and its settings are still returned.
RunSettings settingsOf(std::vector<std::string> args) {
    args.push_back("--headless");
    const CommandLine line = parseCommandLine(args);
    EXPECT_EQ(line.action, CommandLine::Action::Run) << line.message;
    return line.settings;
}

TEST(RunOutputs, EachModeOpensItsWindowOnTheFirstPicture) {
    const char* titles[7] = {
        "Quorvix CVBS-Image-Grabber  [Mode 0 : 1888 x 576; 2.56 s]",
        "Quorvix CVBS-Image-Grabber  [Mode 1 : 944 x 576; 1.28 s]",
        "Quorvix CVBS-Image-Grabber  [Mode 2 : 944 x 573; 0.64 s]",
        "Quorvix CVBS-Image-Grabber  [Mode 3 : 944 x 573; 0.32 s]",
        "Quorvix CVBS-Image-Grabber  [Mode 4 : 472 x 573; 0.32 s]",
        "Quorvix CVBS-Image-Grabber  [Mode 5 : 472 x 573; 0.16 s]",
        "Quorvix CVBS-Image-Grabber  [Mode 6 : 472 x 573; 0.04 s]",
    };
    // Mode 6 shows its picture at twice its width.
    const std::int32_t windowWidths[7] = {1888, 944, 944, 944, 472, 472, 944};
    for (std::int32_t runMode = 0; runMode < 7; ++runMode) {
        SCOPED_TRACE("mode " + std::to_string(runMode));
        CapturedConsole errors;
        RunOutputs outputs;
        ASSERT_TRUE(outputs.open(settingsOf({std::to_string(runMode)}), errors.console()));
        RecordingBackend backend;
        // Handing over the backend opens nothing yet; the count of 0 holds until a picture has
        // gone through the sink.
        outputs.showOn(backend, runMode);
        EXPECT_EQ(backend.opens, 0);
        // The dereference needs a mode that has a picture, as 0 to 6 do.
        const Picture picture = *blankPicture(runMode);
        outputs.sink().begin(picture);
        outputs.sink().present(Presented{picture, 0, true});
        EXPECT_EQ(backend.opens, 1);
        // The title keeps the picture's own width while the window may be wider: mode 6 says 472
        // and opens at 2 x 472 = 944.
        EXPECT_EQ(backend.openedTitle, titles[runMode]);
        EXPECT_EQ(backend.openedWidth, windowWidths[runMode]);
        EXPECT_EQ(backend.openedHeight, picture.height());
        EXPECT_EQ(backend.presents, 1);
        EXPECT_TRUE(outputs.finish(&picture, 0));
        EXPECT_EQ(errors.text(), "");
    }
}

TEST(RunOutputs, AModeWithoutAPictureOpensNoWindow) {
    CapturedConsole errors;
    RunOutputs outputs;
    ASSERT_TRUE(outputs.open(settingsOf({"9"}), errors.console()));
    RecordingBackend backend;
    outputs.showOn(backend, 9);
    // Mode 9 has no picture to pass, so finish() gets a null pointer and must still succeed.
    EXPECT_TRUE(outputs.finish(nullptr, 0));
    EXPECT_EQ(backend.opens, 0);
}

// The snapshot's line comes before the video's summary, whatever else the run printed.
TEST(RunOutputs, TheSnapshotFinishesBeforeTheVideo) {
    const std::string dir = scratchDir();
    // Both outputs report to this one console, so the positions in its text show which finished
    // first.
    CapturedConsole errors;
    RunOutputs outputs;
    ASSERT_TRUE(outputs.open(settingsOf({"4", "--snapshot=" + dir + "/a.png", "--video=" + dir + "/a.y4m"}),
                             errors.console()));
    EXPECT_TRUE(outputs.finish(nullptr, 0));
    const std::string text = errors.text();
    const auto snapshotLine = text.find("quorvix: no video arrived; the snapshot is empty\n");
    const auto videoLine = text.find("quorvix: video ");
    // Both lines must be found before they are compared: npos is the largest value, so a missing
    // video line would otherwise pass as coming after the snapshot's.
    ASSERT_NE(snapshotLine, std::string::npos) << text;
    ASSERT_NE(videoLine, std::string::npos) << text;
    EXPECT_LT(snapshotLine, videoLine);
}

}  // namespace
}  // namespace quorvix::test
