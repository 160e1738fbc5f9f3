/*
 * Passes pictures between two threads by moving pointers to a fixed set of buffers from free_ to
 * ready_ to current_ and back. publish takes a buffer out, fills it and queues it; a take makes a
 * queued one current and frees the one held before.
 */
#include "camera/CameraFrames.h"

#include <algorithm>

namespace quorvix {

CameraFrames::CameraFrames(std::size_t pixels) {
    for (CameraPicture& picture : pictures_) {
        picture.pixels.assign(pixels, 0u);
        free_.push_back(&picture);
    }
}

std::uint64_t CameraFrames::publish(std::span<const std::uint32_t> pixels, std::uint64_t streamSlot) {
    CameraPicture* picture = nullptr;
    {
        const std::lock_guard hold(lock_);
        if (!free_.empty()) {
            picture = free_.back();
            free_.pop_back();
        } else {
            // The reader is kWaiting behind: the oldest waiting is replaced.
            picture = ready_.front();
            ready_.pop_front();
        }
    }
    // The buffer is in neither list during the copy, so the reader cannot reach it and no lock is
    // needed.
    std::copy_n(pixels.begin(), std::min(pixels.size(), picture->pixels.size()), picture->pixels.begin());
    picture->streamSlot = streamSlot;
    picture->number = published_++;
    const std::lock_guard hold(lock_);
    ready_.push_back(picture);
    return picture->number;
}

CameraPicture* CameraFrames::popOldest() {
    CameraPicture* picture = ready_.front();
    ready_.pop_front();
    // The previous picture is released only here, so its pointer stays good until the next take
    // that finds a picture.
    if (current_ != nullptr) free_.push_back(current_);
    current_ = picture;
    return picture;
}

const CameraPicture* CameraFrames::takeNext() {
    const std::lock_guard hold(lock_);
    return ready_.empty() ? nullptr : popOldest();
}

const CameraPicture* CameraFrames::takeNewest() {
    const std::lock_guard hold(lock_);
    if (ready_.empty()) return nullptr;
    while (ready_.size() > 1) {
        free_.push_back(ready_.front());
        ready_.pop_front();
    }
    return popOldest();
}

bool CameraFrames::waiting() {
    const std::lock_guard hold(lock_);
    return !ready_.empty();
}

}  // namespace quorvix
