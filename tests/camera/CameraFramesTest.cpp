// The hand-over of presented pictures: the reader takes them in order, a burst of up to
// kWaiting at once included; beyond that the oldest waiting are passed over, never the newest;
// a late consumer's take of the newest passes over the rest; the picture taken stays as it was
// while publishing goes on; and with both threads at full speed every picture taken is whole
// (one picture's pixels and stream time, never a mix) and newer than the one before.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "camera/CameraFrames.h"

namespace quorvix {
namespace {

std::vector<std::uint32_t> filled(std::uint32_t value) { return std::vector<std::uint32_t>(64, value); }

std::vector<std::uint64_t> takeAll(CameraFrames& frames) {
    std::vector<std::uint64_t> numbers;
    while (const CameraPicture* picture = frames.takeNext()) numbers.push_back(picture->number);
    return numbers;
}

TEST(CameraFrames, TheReaderTakesABurstInOrderAndLosesTheOldestBeyondIt) {
    CameraFrames frames(64);
    EXPECT_EQ(frames.takeNext(), nullptr);
    EXPECT_EQ(frames.current(), nullptr);
    for (std::uint32_t n = 0; n < CameraFrames::kWaiting; ++n) frames.publish(filled(n), n * 10u);
    EXPECT_EQ(takeAll(frames), (std::vector<std::uint64_t>{0, 1, 2}));
    ASSERT_NE(frames.current(), nullptr);
    EXPECT_EQ(frames.current()->pixels, filled(2));
    EXPECT_EQ(frames.current()->streamSlot, 20u);
    for (std::uint32_t n = 3; n < 8; ++n) frames.publish(filled(n), n * 10u);
    EXPECT_EQ(frames.current()->pixels, filled(2)) << "the picture taken was written over";
    EXPECT_EQ(takeAll(frames), (std::vector<std::uint64_t>{5, 6, 7}));
    EXPECT_FALSE(frames.waiting());
}

TEST(CameraFrames, TakingTheNewestPassesOverTheRest) {
    CameraFrames frames(64);
    EXPECT_EQ(frames.takeNewest(), nullptr);
    for (std::uint32_t n = 0; n < 3; ++n) frames.publish(filled(n), n);
    const CameraPicture* newest = frames.takeNewest();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->number, 2u);
    EXPECT_EQ(newest->pixels, filled(2));
    EXPECT_EQ(frames.current(), newest);
    EXPECT_EQ(frames.takeNext(), nullptr);
}

TEST(CameraFrames, BothSidesAtFullSpeedSeeWholePicturesInOrder) {
    CameraFrames frames(4096);
    constexpr std::uint32_t kPictures = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<std::uint32_t> pixels(4096);
        for (std::uint32_t n = 0; n < kPictures; ++n) {
            std::fill(pixels.begin(), pixels.end(), n);
            frames.publish(pixels, n * 3u);
        }
        done.store(true);
    });
    std::uint64_t last = 0;
    long taken = 0;
    for (;;) {
        const bool finished = done.load();
        const CameraPicture* picture = frames.takeNext();
        if (picture == nullptr && finished) break;
        if (picture != nullptr) {
            const auto n = static_cast<std::uint32_t>(picture->number);
            ASSERT_TRUE(taken == 0 || picture->number > last);
            ASSERT_EQ(picture->streamSlot, n * 3u);
            ASSERT_EQ(std::count(picture->pixels.begin(), picture->pixels.end(), n), 4096) << "a torn picture";
            last = picture->number;
            ++taken;
        }
    }
    writer.join();
    EXPECT_EQ(last, kPictures - 1u) << "the newest picture was never taken";
    EXPECT_GT(taken, 1);
}

}  // namespace
}  // namespace quorvix
