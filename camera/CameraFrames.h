#pragma once
// The hand-over of presented pictures from the run's thread to PipeWire's: a few picture
// buffers of its own, filled by the run in the order presented and taken by the reader in that
// order. The run never waits: when the reader has fallen behind by kWaiting pictures, the
// oldest one waiting gives its buffer to the new one (its number never reaches the reader).
// The lock is held only to move a buffer between lists, never for a copy. The reader keeps the
// picture it took last, to send again to a consumer that comes late.
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace quorvix {

struct CameraPicture {
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
    std::uint64_t streamSlot = 0;       // stream time of its present, in packet slots
    std::uint64_t number = 0;           // 0, 1, 2, ... in the order the run handed them over
};

class CameraFrames {
public:
    // Pictures that may wait for the reader: a burst of frames (two view passes in one buffer
    // scan) and a reader that sends them 20 ms apart.
    static constexpr std::size_t kWaiting = 3;

    explicit CameraFrames(std::size_t pixels);

    // The run's thread: a copy of `pixels` (of the size given at construction) waits for the
    // reader; returns its number.
    std::uint64_t publish(std::span<const std::uint32_t> pixels, std::uint64_t streamSlot);

    // The reader's thread: the oldest picture waiting, or null when none is.
    const CameraPicture* takeNext();
    // The reader's thread: the newest picture, passing over those before it; null when none
    // waits.
    const CameraPicture* takeNewest();
    // The reader's thread: the picture it took last, or null before its first take.
    const CameraPicture* current() const { return current_; }
    // Any thread: whether a picture waits.
    bool waiting();

private:
    CameraPicture* popOldest();  // with lock_ held; the one taken becomes current

    // kWaiting waiting (one of them being filled), one the reader holds.
    std::array<CameraPicture, kWaiting + 1> pictures_;
    std::mutex lock_;
    std::vector<CameraPicture*> free_;  // lock_
    std::deque<CameraPicture*> ready_;  // lock_, oldest first
    std::uint64_t published_ = 0;       // the run's
    CameraPicture* current_ = nullptr;  // the reader's
};

}  // namespace quorvix
