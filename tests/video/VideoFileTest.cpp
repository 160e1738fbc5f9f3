// Videos written to files and read back with Debian's ffprobe and ffmpeg: what the streams
// say (frames, size, rate, pixel aspect), the pictures they decode to, and frame timing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "tests/support/CapturedConsole.h"
#include "tests/support/ProgramRun.h"
#include "tests/video/VideoTestSupport.h"
#include "video/VideoWriter.h"

namespace quorvix::test {
namespace {

struct Container {
    const char* extension;
    const char* codec;
    const char* pixelFormat;
    bool padsToEven;
    int largestDifference;  // of any colour component, decoded against the picture
    double leastPsnr;
};
constexpr Container kContainers[] = {
    {".mkv", "ffv1", "bgr0", false, 0, 1e9},          // lossless: the window's pixels exactly
    {".mp4", "h264", "yuv420p", true, 255, 38.0},     // lossy, for viewing
    {".y4m", "rawvideo", "yuv444p", false, 3, 40.0},  // the rounding of BT.601 there and back
};

struct Size {
    std::int32_t width;
    std::int32_t height;
    PixelAspect aspect;
    const char* aspectText;
};
constexpr Size kSizes[] = {
    {1888, 576, {16, 39}, "16:39"},
    {944, 573, {32, 39}, "32:39"},
    {472, 573, {64, 39}, "64:39"},
};

// Writes frame n at slots[n], unpaced, the last one as the picture at the end.
VideoCounts writeVideo(const std::string& path, const Size& size, const std::vector<std::uint64_t>& slots,
                       Console& errors) {
    std::string error;
    auto writer = VideoWriter::create({path, size.width, size.height, size.aspect, false}, errors, error);
    EXPECT_TRUE(writer) << error;
    if (!writer) return {};
    for (std::size_t n = 0; n + 1 < slots.size(); ++n) {
        writer->write(makeTestPicture(size.width, size.height, static_cast<int>(n)), slots[n]);
    }
    const int last = static_cast<int>(slots.size() - 1);
    return writer->finish(makeTestPicture(size.width, size.height, last), slots.back());
}

std::vector<std::uint64_t> everyFrame(int count) {
    std::vector<std::uint64_t> slots;
    for (int n = 0; n < count; ++n) slots.push_back(1000 + static_cast<std::uint64_t>(n) * 16384 / 25);
    return slots;
}

class VideoFile : public ::testing::TestWithParam<std::tuple<Container, Size>> {
protected:
    const Container& container() const { return std::get<0>(GetParam()); }
    const Size& size() const { return std::get<1>(GetParam()); }
    int encodedHeight() const { return size().height + (container().padsToEven ? size().height % 2 : 0); }
    std::string path() const { return scratchDir() + "/video" + container().extension; }
};

TEST_P(VideoFile, StreamStatesFramesSizeRateAndAspect) {
    const std::string file = path();
    CapturedConsole errors;
    const VideoCounts counts = writeVideo(file, size(), everyFrame(7), errors.console());
    EXPECT_EQ(counts.written, 7);
    EXPECT_EQ(counts.dropped, 0);
    EXPECT_FALSE(counts.failed);
    EXPECT_EQ(errors.text(), "quorvix: video " + file + ": 7 frames written, 0 dropped\n");

    auto stream = probeStream(file);
    EXPECT_EQ(stream["codec_name"], container().codec);
    EXPECT_EQ(stream["pix_fmt"], container().pixelFormat);
    EXPECT_EQ(stream["width"], std::to_string(size().width));
    EXPECT_EQ(stream["height"], std::to_string(encodedHeight()));
    EXPECT_EQ(stream["sample_aspect_ratio"], size().aspectText);
    EXPECT_EQ(stream["r_frame_rate"], "25/1");
    EXPECT_EQ(stream["avg_frame_rate"], "25/1");
    EXPECT_EQ(stream["nb_read_frames"], "7");
    // Nothing but the video is left in the folder: the temporary name is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_P(VideoFile, FramesDecodeToThePictures) {
    const std::string file = path();
    CapturedConsole errors;
    writeVideo(file, size(), everyFrame(7), errors.console());
    const std::vector<Picture> frames = decodeFrames(file, size().width, encodedHeight());
    ASSERT_EQ(frames.size(), 7u);
    int largest = 0;
    double worstPsnr = 1e9;
    for (int n = 0; n < 7; ++n) {
        const Picture expected = comparable(makeTestPicture(size().width, size().height, n));
        Picture decoded = frames[static_cast<std::size_t>(n)];
        decoded.height = size().height;
        decoded.pixels.resize(expected.pixels.size());
        largest = std::max(largest, largestDifference(expected, decoded));
        worstPsnr = std::min(worstPsnr, psnr(expected, decoded));
        EXPECT_EQ(frameNumberOf(decoded), n);
    }
    RecordProperty("largest_difference", largest);
    std::printf("%s %dx%d: largest difference %d, worst PSNR %.1f dB\n", container().extension, size().width,
                size().height, largest, worstPsnr);
    EXPECT_LE(largest, container().largestDifference);
    EXPECT_GE(worstPsnr, container().leastPsnr);

    if (container().padsToEven && size().height % 2 == 1) {
        // The padding row is black (luma 0 in full range, the row above it about 150) but for
        // the ringing of the lossy code at the edge.
        for (const auto& luma : decodeLuma(file, size().width, encodedHeight())) {
            const auto lastRow = luma.end() - size().width;
            EXPECT_LE(std::accumulate(lastRow, luma.end(), 0) / size().width, 8);
            EXPECT_LE(*std::max_element(lastRow, luma.end()), 24);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ContainersAndModeSizes, VideoFile,
                         ::testing::Combine(::testing::ValuesIn(kContainers), ::testing::ValuesIn(kSizes)),
                         [](const auto& info) {
                             const Container& c = std::get<0>(info.param);
                             const Size& s = std::get<1>(info.param);
                             return std::string(c.extension + 1) + "_" + std::to_string(s.width) + "x" +
                                    std::to_string(s.height);
                         });

// Places 0, 1, 2, then stream time lost (the next frame at place 5), then a time that goes
// back (it is shown at the next place and the count goes on from there).
std::vector<std::uint64_t> slotsWithAGapAndAJumpBack() {
    const auto at = [](std::uint64_t place) { return 5000 + place * 16384 / 25; };
    return {at(0), at(1), at(2), at(5), at(1), at(2) + 3, at(5)};
}

TEST(VideoTiming, LostTimeGivesALongerFrameAndTimeGoingBackChangesNothing) {
    for (const char* extension : {".mkv", ".mp4"}) {
        SCOPED_TRACE(extension);
        const std::string file = scratchDir() + "/timing" + extension;
        CapturedConsole errors;
        const VideoCounts counts = writeVideo(file, kSizes[2], slotsWithAGapAndAJumpBack(), errors.console());
        EXPECT_EQ(counts.written, 7);
        const std::vector<double> times = frameTimes(file);
        const std::vector<double> expected{0.0, 0.04, 0.08, 0.20, 0.24, 0.28, 0.40};
        ASSERT_EQ(times.size(), expected.size());
        for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 1e-6) << "frame " << i;
        EXPECT_EQ(probeStream(file)["r_frame_rate"], "25/1");
    }
}

TEST(VideoTiming, Yuv4MpegRepeatsTheLastFrameOverLostTime) {
    const std::string file = scratchDir() + "/timing.y4m";
    CapturedConsole errors;
    const VideoCounts counts = writeVideo(file, kSizes[2], slotsWithAGapAndAJumpBack(), errors.console());
    // Places 0 1 2 [3 4] 5 6 7 [8 9] 10: the bracketed ones repeat the frame before them.
    EXPECT_EQ(counts.written, 11);
    EXPECT_EQ(counts.dropped, 0);
    std::vector<int> shown;
    for (const Picture& frame : decodeFrames(file, kSizes[2].width, kSizes[2].height)) {
        shown.push_back(frameNumberOf(frame));
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 2, 2, 3, 4, 5, 5, 5, 6}));
}

TEST(VideoFileError, AFailedWriteEndsTheVideoAndKeepsWhatWasWritten) {
    // A file size limit makes the writes fail part-way, as a full disk would.
    const std::string file = scratchDir() + "/full.mkv";
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    CapturedConsole errors;
    std::vector<std::uint64_t> slots;
    for (std::uint64_t n = 0; n < 7; ++n) slots.push_back(n * 16384 / 25);
    const VideoCounts counts = writeVideo(file, kSizes[0], slots, errors.console());
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(errors.text(), "quorvix: video " + file + ": cannot write: File too large; the video ends here\n" +
                                 "quorvix: video " + file + ": " + std::to_string(counts.written) +
                                 " frames written, " + std::to_string(counts.dropped) + " dropped; it ends early\n");
    EXPECT_GE(counts.written, 1);
    EXPECT_GE(counts.dropped, 1);
    EXPECT_EQ(counts.written + counts.dropped, 7);
    EXPECT_TRUE(counts.failed);
    // Under its name, cut back to its last whole frame: as many as were counted, each whole.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(probeStream(file)["nb_read_frames"], std::to_string(counts.written));
    EXPECT_EQ(decodeFrames(file, kSizes[0].width, kSizes[0].height).size(), static_cast<std::size_t>(counts.written));
}

}  // namespace
}  // namespace quorvix::test
