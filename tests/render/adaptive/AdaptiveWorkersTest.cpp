// The adaptive picture's threads: a stage reaches every item once, whatever the count, the
// next stage sees what the one before wrote, and the worker ends with its owner.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "render/AdaptiveWorkers.h"

namespace quorvix::test {
namespace {

TEST(AdaptiveWorkers, AStageReachesEveryItemOnceWithAndWithoutThreads) {
    for (const bool threaded : {false, true}) {
        AdaptiveWorkers workers(threaded);
        EXPECT_EQ(workers.threaded(), threaded);
        for (const std::int32_t count : {1, 2, 15, 16, 17, 288, 576}) {
            std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
            workers.run(count, [&](std::int32_t first, std::int32_t last) {
                ASSERT_LT(first, last);
                for (std::int32_t i = first; i < last; ++i) seen[static_cast<std::size_t>(i)].fetch_add(1);
            });
            for (std::int32_t i = 0; i < count; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)].load(), 1) << count << " " << i;
        }
        workers.run(0, [](std::int32_t, std::int32_t) { FAIL() << "no items, no call"; });
    }
}

TEST(AdaptiveWorkers, EachStageSeesWhatTheStageBeforeWrote) {
    // Plain (not atomic) values: each stage reads, across the chunks, what the one before wrote
    // (likely on the other thread), and writes values of its own; the hand-overs must order them.
    AdaptiveWorkers workers(true);
    std::vector<std::int64_t> before(576, 0), after(576, 0);
    for (std::int64_t stage = 1; stage <= 200; ++stage) {
        workers.run(576, [&](std::int32_t first, std::int32_t last) {
            for (std::int32_t i = first; i < last; ++i)
                after[static_cast<std::size_t>(i)] = before[static_cast<std::size_t>(575 - i)] + 1;
        });
        for (const std::int64_t value : after) ASSERT_EQ(value, stage);
        std::swap(before, after);
    }
}

}  // namespace
}  // namespace quorvix::test
