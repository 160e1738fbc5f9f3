/*
 * Passes a fixed set of buffers round between two sides: acquire() pops one from the free stack,
 * submit() puts it in the ready ring, take() removes the oldest and release() makes it free again.
 * One mutex guards the lists and the closed flag, while the progress time is atomic and so needs
 * no lock.
 */
#include "video/FrameQueue.h"

namespace quorvix {

FrameQueue::FrameQueue(std::size_t capacity, std::size_t framePixels, bool paced, Clock::duration stall)
    : paced_(paced),
      stall_(stall),
      frames_(capacity + 1),
      ready_(capacity + 1),
      lastProgress_(Clock::now().time_since_epoch().count()) {
    // With capacity 3 there are 4 buffers: 3 go on the free list and the fourth is held back for
    // acquireLast(). The ring has 4 slots too, so it cannot overflow while each buffer is
    // submitted once per acquisition.
    for (QueuedFrame& frame : frames_) frame.pixels.assign(framePixels, 0);
    last_ = &frames_.back();
    free_.reserve(capacity);
    for (std::size_t i = 0; i < capacity; ++i) free_.push_back(&frames_[i]);
}

FrameQueue::Clock::time_point FrameQueue::stalledAt() const {
    return Clock::time_point(Clock::duration(lastProgress_.load(std::memory_order_relaxed))) + stall_;
}

QueuedFrame* FrameQueue::acquire() {
    std::unique_lock guard(lock_);
    if (closed_) return nullptr;
    if (!paced_) {
        // Wait while the writer moves; the deadline is taken again after each time-out, since
        // progress does not wake this wait.
        while (free_.empty()) {
            const Clock::time_point deadline = stalledAt();
            if (Clock::now() >= deadline) break;
            freed_.wait_until(guard, deadline);
        }
    }
    if (free_.empty()) return nullptr;
    QueuedFrame* frame = free_.back();
    free_.pop_back();
    return frame;
}

QueuedFrame* FrameQueue::acquireLast() {
    std::lock_guard guard(lock_);
    QueuedFrame* frame = last_;
    // Cleared even when the queue is closed, so a second call gets nothing.
    last_ = nullptr;
    return closed_ ? nullptr : frame;
}

void FrameQueue::submit(QueuedFrame* frame) {
    {
        std::lock_guard guard(lock_);
        // The slot after the newest frame, wrapped: head 3 and count 2 in a ring of 4 give slot 1.
        ready_[(readyHead_ + readyCount_) % ready_.size()] = frame;
        ++readyCount_;
    }
    submitted_.notify_one();
}

void FrameQueue::close() {
    {
        std::lock_guard guard(lock_);
        closed_ = true;
    }
    submitted_.notify_one();
}

QueuedFrame* FrameQueue::take(Clock::duration wait) {
    std::unique_lock guard(lock_);
    submitted_.wait_for(guard, wait, [this] { return readyCount_ > 0 || closed_; });
    // Tested instead of closed_, so frames submitted before close() are still handed out.
    if (readyCount_ == 0) return nullptr;
    QueuedFrame* frame = ready_[readyHead_];
    readyHead_ = (readyHead_ + 1) % ready_.size();
    --readyCount_;
    return frame;
}

void FrameQueue::release(QueuedFrame* frame) {
    {
        std::lock_guard guard(lock_);
        if (frame == &frames_.back()) return;  // the last picture's buffer is used once
        free_.push_back(frame);
    }
    freed_.notify_one();
}

bool FrameQueue::closed() {
    std::lock_guard guard(lock_);
    return closed_;
}

bool FrameQueue::closedAndEmpty() {
    std::lock_guard guard(lock_);
    return closed_ && readyCount_ == 0;
}

}  // namespace quorvix
