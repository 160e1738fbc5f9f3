/*
 * Stands in for a display in tests that need an ImageWindow: open and present store their
 * arguments in public fields that a test reads afterwards, and present answers with a flag the
 * test can set beforehand.
 */
#pragma once
// A display backend that only records what the window asked of it.
#include <string>

#include "display/DisplayBackend.h"

namespace quorvix::test {

class RecordingBackend final : public DisplayBackend {
public:
    void open(ImageWindow& window, const std::string& title, std::int32_t clientWidth,
              std::int32_t clientHeight) override {
        openedWindow = &window;
        openedTitle = title;
        openedWidth = clientWidth;
        openedHeight = clientHeight;
    }
    bool present(const ImageWindow& window) override {
        presentedWindow = &window;
        ++presents;
        return presentResult;
    }
    bool pump() override { return false; }
    bool queryKey(ArrowKey) override { return false; }

    const ImageWindow* openedWindow = nullptr;
    std::string openedTitle;
    // -1 cannot be mistaken for a requested size, so a missing open call shows.
    std::int32_t openedWidth = -1;
    std::int32_t openedHeight = -1;
    const ImageWindow* presentedWindow = nullptr;
    int presents = 0;
    bool presentResult = true;
};

}  // namespace quorvix::test
