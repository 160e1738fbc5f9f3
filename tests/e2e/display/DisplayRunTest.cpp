/*
 * Runs the whole program as a child process on recorded streams and compares the PNG snapshot it
 * leaves with a stored picture. The parameterised test varies the environment and the headless
 * option, and the pixels must come out the same in each case. A second test compares a 4:3
 * snapshot with Qt's own scaling of the stored picture.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

// The line break is part of the match, so a longer line with this beginning does not count.
const std::string noDisplayNotice = "quorvix: no display, running headless\n";

// Counts matches that do not overlap: "aa" is found once in "aaa". `part` must not be empty, or
// the search would stay at one position forever.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

struct DisplayCase {
    const char* name;
    std::vector<std::string> environment;
    bool headlessOption;
    bool expectNotice;
};

void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

class DisplayRun : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayRun, ReplayLeavesTheDecodedPictureWhicheverBackendRuns) {
    const DisplayCase& c = GetParam();
    const std::string snapshot = scratchDir() + "/m0.png";
    std::vector<std::string> args{"0", "--replay=" + vectorsDir() + "/v-mode0.qvx", "--unpaced", "--snapshot=" + snapshot};
    if (c.headlessOption) args.push_back("--headless");
    const ProgramResult run = runQuorvix(args, 60.0, c.environment);

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // Counted rather than just searched for, so a notice printed twice fails too.
    EXPECT_EQ(occurrences(run.err, noDisplayNotice), c.expectNotice ? 1u : 0u) << run.err;
    EXPECT_NE(run.out.find("End of stream."), std::string::npos) << run.out;
    const Picture expected = loadPicture(vectorsDir() + "/v-mode0.png");
    const Picture saved = loadPicture(snapshot);
    ASSERT_EQ(saved.width, 1888) << "picture size, not window size";
    ASSERT_EQ(saved.height, 576);
    EXPECT_EQ(countDifferences(saved, expected), 0);
}

// --snapshot-shape=4:3: 768 x 576 square pixels, the smooth scale of the exact picture.
TEST(SnapshotShape, FourThreeIsTheDecodedPictureSmoothlyScaledTo768By576) {
    const std::string snapshot = scratchDir() + "/m2.png";
    const ProgramResult run = runQuorvix({"2", "--replay=" + vectorsDir() + "/v-mode2.qvx", "--unpaced", "--headless",
                                          "--snapshot=" + snapshot, "--snapshot-shape=4:3"},
                                         60);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const QImage saved(QString::fromStdString(snapshot));
    ASSERT_EQ(saved.size(), QSize(768, 576));
    EXPECT_EQ(saved.dotsPerMeterX(), saved.dotsPerMeterY());
    const QImage exact(QString::fromStdString(vectorsDir() + "/v-mode2.png"));
    ASSERT_EQ(exact.size(), QSize(944, 573));
    // QImage equality also compares the formats, hence RGB32 on both sides. Keeping the aspect
    // ratio would turn 944 x 573 into 768 x 466.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              exact.convertToFormat(QImage::Format_RGB32).scaled(768, 576, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Empty variables count as unset, so the child sees no display server at all.
const std::vector<std::string> noDisplay{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};

// The first and third cases share an environment and differ in the headless option alone: the
// notice belongs to the fallback, not to the missing display.
INSTANTIATE_TEST_SUITE_P(
    Backends, DisplayRun,
    ::testing::Values(DisplayCase{"NoDisplayFallsBackToHeadless", noDisplay, false, true},
                      DisplayCase{"X11WithoutServerFallsBackToHeadless",
                                  {"DISPLAY=:4711", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"}, false, true},
                      DisplayCase{"HeadlessAskedSaysNothing", noDisplay, true, false},
                      DisplayCase{"OffscreenWindow", {"QT_QPA_PLATFORM=offscreen"}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix::test
