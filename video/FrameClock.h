#pragma once
// Places frames on the video's 1/25 s grid by their stream time, so that an unpaced run or a
// replay gives video of the right length, and time the stream lost shows as a longer frame.
#include <cstdint>

namespace quorvix {

inline constexpr std::uint64_t kStreamSlotsPerSecond = 16384;  // packet slots of stream time
inline constexpr std::int64_t kVideoFramesPerSecond = 25;

class FrameClock {
public:
    // The grid place of a frame at `streamSlot`, counted from the first frame (place 0): the
    // nearest grid point, at least one after the previous frame's place. A stream time that
    // goes back restarts the count from the previous place, so it changes nothing.
    std::int64_t place(std::uint64_t streamSlot);

private:
    bool started_ = false;
    std::uint64_t previousSlot_ = 0;
    std::int64_t origin_ = 0;  // grid point of stream time that is place 0
    std::int64_t previousPlace_ = 0;
};

}  // namespace quorvix
