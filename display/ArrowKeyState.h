#pragma once
// The arrow keys as mode 6 queries them: "down now, or pressed since the last query".
#include <array>

#include "display/DisplayBackend.h"

namespace quorvix {

class ArrowKeyState {
public:
    // Auto-repeat events are the caller's to drop: they are neither a new press nor a release.
    void press(ArrowKey key);
    void release(ArrowKey key);
    // Keys released while the window had no focus never reach it, so focus loss releases them.
    void releaseAll();
    // Clears the pressed-since bit of `key`.
    bool query(ArrowKey key);

private:
    struct Bits {
        bool down = false;
        bool pressedSinceQuery = false;
    };
    Bits& bits(ArrowKey key) { return keys_[key == ArrowKey::Left ? 0 : 1]; }
    std::array<Bits, 2> keys_{};
};

}  // namespace quorvix
