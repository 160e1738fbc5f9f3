// Which video a name asks for, and the files that cannot be made: refused before the run,
// with nothing left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/CapturedConsole.h"
#include "tests/support/ProgramRun.h"
#include "tests/video/VideoTestSupport.h"
#include "video/VideoContainer.h"
#include "video/VideoWriter.h"

namespace quorvix::test {
namespace {

struct NameCase {
    const char* name;
    // Empty means the name is refused. The table pins the rules: case does not matter, no
    // extension means Matroska, and only the last extension of the file name counts, so
    // tape.mkv.part is refused while dir.d/tape has none. A leading dot starts a hidden name, not
    // an extension, but a bare trailing dot is refused.
    std::optional<VideoContainer> container;
};

TEST(VideoDestination, ContainerFollowsTheName) {
    const NameCase cases[] = {
        {"tape.mkv", VideoContainer::Matroska}, {"tape.MKV", VideoContainer::Matroska},
        {"tape", VideoContainer::Matroska},     {"dir.d/tape", VideoContainer::Matroska},
        {".hidden", VideoContainer::Matroska},  {"tape.mp4", VideoContainer::Mp4},
        {"tape.Mp4", VideoContainer::Mp4},      {"tape.y4m", VideoContainer::Yuv4Mpeg},
        {"tape.avi", std::nullopt},             {"tape.mkv.part", std::nullopt},
        {"tape.", std::nullopt},                {"tape.webm", std::nullopt},
    };
    const std::string dir = scratchDir();
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Nothing here makes the folder dir.d, yet its name is expected to be accepted: whether
        // the folder is there only matters when the writer is created.
        const auto chosen = chooseVideoDestination(dir + "/" + c.name, error);
        // Stops the test on a mismatch, because the branch below dereferences c.container whenever
        // a destination was chosen.
        ASSERT_EQ(chosen.has_value(), c.container.has_value()) << error;
        if (chosen) {
            EXPECT_EQ(chosen->container, *c.container);
            EXPECT_EQ(chosen->kind, VideoPathKind::File);
        } else {
            // A refusal has to name all three extensions that would have worked.
            EXPECT_NE(error.find(".mkv"), std::string::npos) << error;
            EXPECT_NE(error.find(".mp4"), std::string::npos) << error;
            EXPECT_NE(error.find(".y4m"), std::string::npos) << error;
        }
    }
}

TEST(VideoDestination, NamedPipeIsYuv4MpegWhateverItsName) {
    const std::string pipe = scratchDir() + "/feed.mkv";
    // The pipe has no reader, and a blocking open for writing would wait for one, so this test
    // would hang if the choice opened the pipe that way.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string error;
    const auto chosen = chooseVideoDestination(pipe, error);
    ASSERT_TRUE(chosen) << error;
    EXPECT_EQ(chosen->container, VideoContainer::Yuv4Mpeg);
    EXPECT_EQ(chosen->kind, VideoPathKind::Pipe);
}

TEST(VideoDestination, UnwritablePathsAreRefusedAndLeaveNothing) {
    const std::string dir = scratchDir();
    std::ofstream(dir + "/plain") << "x";
    // The folder carries an accepted extension, so it is refused for being a folder and not for
    // its name.
    std::filesystem::create_directory(dir + "/folder.mkv");
    struct Case {
        std::string path;
        std::string why;
    };
    // Each path fails for a different reason: a missing parent, a parent that is a file, a folder,
    // a device, an unknown extension. The device has no extension, so its name alone would have
    // passed as Matroska.
    const Case cases[] = {
        {dir + "/missing/v.mkv", "No such file or directory"},
        {dir + "/plain/v.mp4", "Not a directory"},
        {dir + "/folder.mkv", "it is a folder"},
        {"/dev/null", "neither a regular file nor a named pipe"},
        {dir + "/v.avi", ".avi is not a kind quorvix writes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CapturedConsole errors;
        std::string error;
        EXPECT_FALSE(VideoWriter::create({c.path, 472, 573, {64, 39}, true}, errors.console(), error));
        // rfind with position 0 can only match at the start, so this checks a prefix: the message
        // must begin with the program and the full path.
        EXPECT_EQ(error.rfind("quorvix: cannot write video " + c.path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        // The reason comes back in the string alone; a message on the console as well would tell
        // the user twice.
        EXPECT_EQ(errors.text(), "");
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename());
    // A directory iterator gives entries in no fixed order, so they are sorted before the
    // comparison. Only the two entries made above may remain.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder.mkv", "plain"}));
}

TEST(VideoDestination, AnOldFileIsReplacedOnlyOnceTheNewVideoHasAFrame) {
    const std::string dir = scratchDir();
    const std::string path = dir + "/tape.mkv";
    std::ofstream(path) << "the old recording";
    CapturedConsole errors;
    std::string error;
    auto writer = VideoWriter::create({path, 472, 573, {64, 39}, false}, errors.console(), error);
    ASSERT_TRUE(writer) << error;
    // Until a frame is in it, the new video is a hidden file beside the old one.
    std::ifstream old(path);
    std::string text;
    std::getline(old, text);
    EXPECT_EQ(text, "the old recording");
    // Counts the entries, hidden ones included: the old tape.mkv and the new video's temporary
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
    writer->write(makeTestPicture(472, 573, 0), 0);
    writer->finish(makeTestPicture(472, 573, 1), 655);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    // The old text is 17 bytes long, so a size above 1000 shows that the name now belongs to the
    // new video.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

TEST(VideoDestination, ADiscardedVideoLeavesNothing) {
    const std::string dir = scratchDir();
    for (const char* name : {"/tape.mkv", "/tape.mp4", "/tape.y4m"}) {
        SCOPED_TRACE(name);
        CapturedConsole errors;
        std::string error;
        // A run that never started streaming: no frame came.
        auto writer = VideoWriter::create({dir + name, 472, 573, {64, 39}, false}, errors.console(), error);
        ASSERT_TRUE(writer) << error;
        writer->discard();
        // Destroying the writer before the checks covers its destructor too: neither it nor
        // discard() may print anything or leave a file.
        writer.reset();
        EXPECT_EQ(errors.text(), "");
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

TEST(VideoDestination, PictureOfAnotherSizeIsDropped) {
    const std::string path = scratchDir() + "/tape.mkv";
    CapturedConsole errors;
    std::string error;
    auto writer = VideoWriter::create({path, 472, 573, {64, 39}, false}, errors.console(), error);
    ASSERT_TRUE(writer) << error;
    // One picture is too wide and the next too tall, so each dimension is checked by itself. The
    // picture given to finish() fits, which makes one written and two dropped out of three.
    writer->write(makeTestPicture(944, 573, 0), 0);
    writer->write(makeTestPicture(472, 576, 1), 655);
    const VideoCounts counts = writer->finish(makeTestPicture(472, 573, 2), 1310);
    EXPECT_EQ(counts.written, 1);
    EXPECT_EQ(counts.dropped, 2);
}

}  // namespace
}  // namespace quorvix::test
