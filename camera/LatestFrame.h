#pragma once
// The hand-over of the newest picture from the run's thread to PipeWire's: three picture
// buffers, one the run fills, one holding the newest the run finished, one the reader works on.
// Neither side ever waits for the other: a picture the reader did not take in time is replaced
// by the next one, and the reader always has the latest it took, to send again to a consumer
// that comes late.
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvix {

struct CameraPicture {
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
    std::uint64_t streamSlot = 0;       // stream time of its present, in packet slots
    std::uint64_t number = 0;           // 0, 1, 2, ... in the order the run handed them over
};

class LatestFrame {
public:
    explicit LatestFrame(std::size_t pixels);

    // The run's thread: a copy of `pixels` (of the size given at construction) becomes the
    // newest picture; returns its number.
    std::uint64_t publish(std::span<const std::uint32_t> pixels, std::uint64_t streamSlot);

    // The reader's thread: the newest picture when one came since the last take, else null.
    const CameraPicture* takeNewest();
    // The reader's thread: the picture it took last, or null before its first take.
    const CameraPicture* current() const { return taken_ ? &pictures_[front_] : nullptr; }

private:
    static constexpr std::uint8_t kIndex = 3;
    static constexpr std::uint8_t kFresh = 4;  // the middle buffer holds a picture not yet taken

    std::array<CameraPicture, 3> pictures_;
    std::uint8_t back_ = 0;  // the run's
    std::uint64_t published_ = 0;  // the run's
    std::atomic<std::uint8_t> middle_{1};
    std::uint8_t front_ = 2;  // the reader's
    bool taken_ = false;      // the reader's
};

}  // namespace quorvix
