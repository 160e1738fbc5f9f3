/*
 * Keeps a held state and a press latch for each arrow key, so a tap that starts and ends between
 * two queries still reads as pressed once.
 */
#include "display/ArrowKeyState.h"

namespace quorvix {

void ArrowKeyState::press(ArrowKey key) {
    Bits& b = bits(key);
    b.down = true;
    b.pressedSinceQuery = true;
}

void ArrowKeyState::release(ArrowKey key) { bits(key).down = false; }

void ArrowKeyState::releaseAll() {
    // The latches stay set, so a press not yet queried survives.
    for (Bits& b : keys_) b.down = false;
}

bool ArrowKeyState::query(ArrowKey key) {
    Bits& b = bits(key);
    const bool result = b.down || b.pressedSinceQuery;
    b.pressedSinceQuery = false;
    return result;
}

}  // namespace quorvix
