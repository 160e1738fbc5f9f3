// Video to a named pipe: opened only once a reader is there, never holding up a paced run,
// an unpaced run waiting for a reader that reads, and the ends a reader can give it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/CapturedConsole.h"
#include "tests/support/ProgramRun.h"
#include "tests/video/VideoTestSupport.h"
#include "video/VideoWriter.h"

namespace quorvix::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kWidth = 472;
constexpr std::int32_t kHeight = 573;
constexpr std::size_t kFrameBytes = yuv4MpegFrameBytes(kWidth, kHeight);

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class VideoPipe : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = scratchDir() + "/feed";
        ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    }
    std::unique_ptr<VideoWriter> open(bool paced) {
        std::string error;
        auto writer = VideoWriter::create({path_, kWidth, kHeight, {64, 39}, paced}, errors_.console(), error);
        EXPECT_TRUE(writer) << error;
        if (writer) {
            EXPECT_EQ(writer->container(), VideoContainer::Yuv4Mpeg);
        }
        return writer;
    }
    // `count` frames, `every` apart in stream time and (paced) on the wall clock; the longest
    // time one hand-over took.
    double writeFrames(VideoWriter& writer, int count, std::chrono::milliseconds every) {
        double longest = 0;
        for (int n = 0; n < count; ++n) {
            const auto start = Clock::now();
            writer.write(picture_, slot_);
            longest = std::max(longest, secondsSince(start));
            slot_ += 16384 / 25;
            std::this_thread::sleep_for(every);
        }
        return longest;
    }
    VideoCounts finish(VideoWriter& writer, double& seconds) {
        const auto start = Clock::now();
        const VideoCounts counts = writer.finish(picture_, slot_);
        seconds = secondsSince(start);
        return counts;
    }
    // Opens a writer, gives the writer time to see a reader that is there, writes `count`
    // frames `every` apart and finishes.
    struct PipeRun {
        VideoCounts counts;
        double longestHandOver = 0;  // seconds
        double writing = 0;
        double finishing = 0;
    };
    PipeRun run(bool paced, int count, std::chrono::milliseconds every) {
        PipeRun result;
        auto writer = open(paced);
        if (!writer) return result;
        std::this_thread::sleep_for(100ms);
        const auto start = Clock::now();
        result.longestHandOver = writeFrames(*writer, count, every);
        result.writing = secondsSince(start);
        result.counts = finish(*writer, result.finishing);
        return result;
    }
    std::string summary(const VideoCounts& counts) const {
        return "quorvix: video " + path_ + ": " + std::to_string(counts.written) + " frames written, " +
               std::to_string(counts.dropped) + " dropped\n";
    }

    std::string path_;
    CapturedConsole errors_;
    quorvix::Picture picture_ = makeTestPicture(kWidth, kHeight, 1);
    std::uint64_t slot_ = 0;
};

TEST_F(VideoPipe, WithoutAReaderEveryFrameIsDroppedTheEndDoesNotWaitAndTheVideoFails) {
    auto writer = open(true);
    ASSERT_TRUE(writer);
    writeFrames(*writer, 10, 5ms);
    double seconds = 0;
    const VideoCounts counts = finish(*writer, seconds);
    EXPECT_EQ(counts.written, 0);
    EXPECT_EQ(counts.dropped, 11);
    EXPECT_TRUE(counts.failed);
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(errors_.text(), "quorvix: video " + path_ + ": nobody read the video\n");
}

TEST_F(VideoPipe, FramesBeforeTheReaderAreDroppedThenItGetsTheRest) {
    auto writer = open(true);
    ASSERT_TRUE(writer);
    writeFrames(*writer, 5, 40ms);
    PipeReader reader(path_, kFrameBytes, {});
    std::this_thread::sleep_for(300ms);
    writeFrames(*writer, 10, 40ms);
    double seconds = 0;
    const VideoCounts counts = finish(*writer, seconds);
    EXPECT_GE(counts.dropped, 5);
    EXPECT_GE(counts.written, 1);
    EXPECT_GE(counts.written + counts.dropped, 16);  // written: repeats over dropped time too
    EXPECT_EQ(reader.frames(), counts.written);
    EXPECT_EQ(errors_.text(), summary(counts));
}

TEST_F(VideoPipe, UnpacedRunWaitsForAReaderThatReads) {
    PipeReader reader(path_, kFrameBytes, {});
    const PipeRun unpaced = run(false, 30, 0ms);
    EXPECT_EQ(unpaced.counts.written, 31);
    EXPECT_EQ(unpaced.counts.dropped, 0);
    EXPECT_EQ(reader.frames(), 31);
}

TEST_F(VideoPipe, SlowReaderOnAPacedRunDropsFramesAndCountsThem) {
    // About four frames a second against the run's 25.
    PipeReader reader(path_, kFrameBytes, {32 << 10, 10ms});
    const PipeRun paced = run(true, 50, 40ms);
    EXPECT_LT(paced.longestHandOver, 0.2);  // a live run is never held up
    EXPECT_GT(paced.counts.dropped, 10);
    EXPECT_GE(paced.counts.written, 2);
    EXPECT_GE(paced.counts.written + paced.counts.dropped, 51);  // written: repeats over dropped time too
    EXPECT_LT(paced.finishing, 3.0);
    EXPECT_EQ(reader.frames(), paced.counts.written);
}

TEST_F(VideoPipe, ReaderThatStopsReadingOnAPacedRunEndsWithinTheBound) {
    PipeReader reader(path_, kFrameBytes, {.stopAfterFrames = 2});
    const PipeRun paced = run(true, 50, 40ms);
    EXPECT_LT(paced.longestHandOver, 0.2);
    EXPECT_GE(paced.finishing, 1.9);  // it gave the reader its 2 s
    EXPECT_LT(paced.finishing, 3.0);
    EXPECT_GE(paced.counts.written, 2);
    EXPECT_GE(paced.counts.dropped, 40);
    EXPECT_EQ(errors_.text(), "quorvix: video " + path_ +
                                  ": the reader did not take the rest within 2 s; the video ends here\n" +
                                  summary(paced.counts));
    EXPECT_EQ(reader.frames(), paced.counts.written);
    EXPECT_FALSE(paced.counts.failed) << "a stuck reader is not a video that failed";
}

TEST_F(VideoPipe, ReaderThatGoesAwayEndsTheVideoAndTheRunGoesOn) {
    PipeReader reader(path_, kFrameBytes, {.closeAfterFrames = 3});
    // Still here afterwards: the broken pipe raised no signal that ended the process.
    const PipeRun paced = run(true, 30, 40ms);
    EXPECT_EQ(reader.frames(), 3);
    EXPECT_GE(paced.counts.written, 3);
    EXPECT_GE(paced.counts.written + paced.counts.dropped, 31);  // written: repeats over dropped time too
    EXPECT_LT(paced.finishing, 1.0);
    EXPECT_EQ(errors_.text(), "quorvix: video " + path_ + ": the reader closed the pipe; the video ends here\n" +
                                  summary(paced.counts));
    EXPECT_FALSE(paced.counts.failed) << "a reader that left is not a video that failed";
}

TEST_F(VideoPipe, UnpacedRunDropsOnceTheReaderMadeNoProgressFor2s) {
    PipeReader reader(path_, kFrameBytes, {.stopAfterFrames = 0});
    const PipeRun unpaced = run(false, 20, 0ms);
    EXPECT_GE(unpaced.writing, 1.9);  // it waited for the writer while it could
    EXPECT_LT(unpaced.writing, 3.5);  // then dropped instead
    EXPECT_LT(unpaced.finishing, 3.0);
    EXPECT_GE(unpaced.counts.dropped, 11);
    EXPECT_EQ(unpaced.counts.written + unpaced.counts.dropped, 21);
    EXPECT_EQ(reader.frames(), unpaced.counts.written);
}

}  // namespace
}  // namespace quorvix::test
