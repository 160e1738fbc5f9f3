/*
 * Passes pictures between two threads by swapping buffer indices: back_, middle_ and front_ hold
 * 0, 1 and 2 in some order, so one exchange on middle_ hands a buffer over without a lock.
 */
#include "camera/LatestFrame.h"

#include <algorithm>

namespace quorvix {

LatestFrame::LatestFrame(std::size_t pixels) {
    for (CameraPicture& picture : pictures_) picture.pixels.assign(pixels, 0u);
}

std::uint64_t LatestFrame::publish(std::span<const std::uint32_t> pixels, std::uint64_t streamSlot) {
    CameraPicture& picture = pictures_[back_];
    std::copy_n(pixels.begin(), std::min(pixels.size(), picture.pixels.size()), picture.pixels.begin());
    picture.streamSlot = streamSlot;
    picture.number = published_++;
    // Release: the reader that takes the buffer sees what was written into it.
    back_ = middle_.exchange(static_cast<std::uint8_t>(back_ | kFresh), std::memory_order_acq_rel) & kIndex;
    return picture.number;
}

const CameraPicture* LatestFrame::takeNewest() {
    if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0) return nullptr;
    // Storing front_ without kFresh marks the middle as taken: after the first publish middle_ is
    // 4 and front_ 2, so front_ becomes 0 and middle_ 2.
    front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
    taken_ = true;
    return &pictures_[front_];
}

}  // namespace quorvix
