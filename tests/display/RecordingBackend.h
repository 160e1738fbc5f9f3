#pragma once
// A display backend that records what the window and the run asked of it, and answers each
// pump with the next of the requests it was given (then none), as if keys had been pressed.
#include <deque>
#include <string>
#include <vector>

#include <utility>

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
    bool pump() override {
        ++pumps;
        if (!requests.empty()) {
            pending = std::move(requests.front());
            requests.pop_front();
        }
        return quitAtPump == pumps;
    }
    bool queryKey(ArrowKey) override { return false; }
    void showStatus(const ViewStatus& status) override { shownStatus.push_back(status); }
    WindowRequests takeRequests() override { return std::exchange(pending, {}); }
    void setTitle(const std::string& title) override { titles.push_back(title); }

    const Picture* openedPicture = nullptr;
    std::string openedTitle;
    std::int32_t openedWidth = -1;
    std::int32_t openedHeight = -1;
    int opens = 0;
    const Picture* presentedPicture = nullptr;
    int presents = 0;
    // What the keys ask: one entry a pump, in order.
    std::deque<WindowRequests> requests;
    WindowRequests pending;
    int pumps = 0;
    int quitAtPump = -1;  // the pump that reports the quit
    std::vector<ViewStatus> shownStatus;
    std::vector<std::string> titles;
};

}  // namespace quorvix::test
