// The hand-over of the newest picture: the reader gets the newest one, each at most once, keeps
// the one it took, and with both threads at full speed every picture it takes is whole (one
// picture's pixels and stream time, never a mix) and newer than the one before.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "camera/LatestFrame.h"

namespace quorvix {
namespace {

std::vector<std::uint32_t> filled(std::uint32_t value) { return std::vector<std::uint32_t>(64, value); }

TEST(LatestFrame, TheReaderTakesTheNewestOnceAndKeepsIt) {
    LatestFrame frames(64);
    EXPECT_EQ(frames.takeNewest(), nullptr);
    EXPECT_EQ(frames.current(), nullptr);
    EXPECT_EQ(frames.publish(filled(10), 100), 0u);
    EXPECT_EQ(frames.publish(filled(11), 110), 1u);  // replaces the one not taken
    const CameraPicture* taken = frames.takeNewest();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->number, 1u);
    EXPECT_EQ(taken->streamSlot, 110u);
    EXPECT_EQ(taken->pixels, filled(11));
    EXPECT_EQ(frames.takeNewest(), nullptr) << "taken twice";
    EXPECT_EQ(frames.current(), taken);
    // Publishing goes on into the other buffers: the one taken stays as it was.
    frames.publish(filled(12), 120);
    frames.publish(filled(13), 130);
    EXPECT_EQ(frames.current()->pixels, filled(11));
    EXPECT_EQ(frames.takeNewest()->number, 3u);
}

TEST(LatestFrame, BothSidesAtFullSpeedSeeWholePicturesInOrder) {
    LatestFrame frames(4096);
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
        const CameraPicture* picture = frames.takeNewest();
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
