#pragma once
// A display backend that only records what the window asked of it.
#include <string>

#include "display/DisplayBackend.h"

namespace quorvix::test {

class RecordingBackend final : public DisplayBackend {
public:
    void open(const Picture& picture, const std::string& title, std::int32_t clientWidth,
              std::int32_t clientHeight) override {
        openedPicture = &picture;
        openedTitle = title;
        openedWidth = clientWidth;
        openedHeight = clientHeight;
        ++opens;
    }
    bool present(const Picture& picture) override {
        presentedPicture = &picture;
        ++presents;
        return true;
    }
    bool pump() override { return false; }
    bool queryKey(ArrowKey) override { return false; }

    const Picture* openedPicture = nullptr;
    std::string openedTitle;
    std::int32_t openedWidth = -1;
    std::int32_t openedHeight = -1;
    int opens = 0;
    const Picture* presentedPicture = nullptr;
    int presents = 0;
};

}  // namespace quorvix::test
