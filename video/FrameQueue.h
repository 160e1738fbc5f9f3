#pragma once
// The bounded hand-over from the run to the writer thread: a fixed set of picture buffers
// (nothing is allocated per frame). In a paced run a full queue drops the new frame; in an
// unpaced run it makes the run wait, unless the writer has made no progress for the stall
// time, when frames are dropped again.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quorvix {

// One picture, top row first, in the encoded size (padding black), with its grid place.
struct QueuedFrame {
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
    std::int64_t place = 0;
};

class FrameQueue {
public:
    using Clock = std::chrono::steady_clock;

    FrameQueue(std::size_t capacity, std::size_t framePixels, bool paced, Clock::duration stall);

    // The run's side. A free buffer to fill and submit, or nothing when the frame is dropped.
    QueuedFrame* acquire();
    // The buffer kept for the picture at the end of the run; it never waits.
    QueuedFrame* acquireLast();
    void submit(QueuedFrame* frame);
    // No more frames: take() returns nothing once the queue is empty.
    void close();

    // The writer's side. The oldest submitted frame; nothing after `wait` without one, or at
    // once when the queue is closed and empty (then closedAndEmpty() says so).
    QueuedFrame* take(Clock::duration wait);
    void release(QueuedFrame* frame);
    bool closedAndEmpty();
    bool closed();
    // Bytes or a frame went out: an unpaced run may wait for the writer again.
    void markProgress() { lastProgress_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }

private:
    Clock::time_point stalledAt() const;

    const bool paced_;
    const Clock::duration stall_;
    std::vector<QueuedFrame> frames_;
    QueuedFrame* last_;
    std::vector<QueuedFrame*> free_;
    std::vector<QueuedFrame*> ready_;  // a ring of capacity + 1 slots
    std::size_t readyHead_ = 0;
    std::size_t readyCount_ = 0;
    bool closed_ = false;
    std::atomic<Clock::rep> lastProgress_;
    std::mutex lock_;
    std::condition_variable freed_;
    std::condition_variable submitted_;
};

}  // namespace quorvix
