#include "app/WindowPump.h"

#include <chrono>
#include <thread>

#include "app/PictureControls.h"

namespace quorvix {

namespace {
// How often the window's events are handled while the stream does not call for it.
constexpr std::chrono::milliseconds kIdlePump{20};
}  // namespace

WindowPump::WindowPump(DisplayBackend& display, Renderer& renderer, ViewStatus& status, ImageWindow* window,
                       ReplayLink* pausable, const EndSignals& signals, const ImageAdjust& adjust)
    : display_(display),
      renderer_(renderer),
      status_(status),
      window_(window),
      pausable_(pausable),
      signals_(signals),
      adjust_(adjust) {
    status_.pausable = pausable_ != nullptr;
    showSettings();
}

void WindowPump::showSettings() {
    status_.brightness = adjust_.brightness;
    status_.contrast = adjust_.contrast;
    status_.color = adjust_.color;
}

bool WindowPump::takeRequests() {
    const WindowRequests requests = display_.takeRequests();
    if (!requests.steps.empty()) {
        for (const SettingStep& step : requests.steps) adjust_ = stepped(adjust_, step);
        renderer_.setAdjust(adjust_);
        showSettings();
    }
    return requests.pauseToggled && pausable_ != nullptr;
}

bool WindowPump::operator()() {
    status_.view = renderer_.mode6View();
    display_.showStatus(status_);
    const bool quit = display_.pump();
    renderer_.setViewKeys(ViewKeys{display_.queryKey(ArrowKey::Left), display_.queryKey(ArrowKey::Right)});
    if (quit) return true;
    return takeRequests() && pauseUntilResumed();
}

bool WindowPump::pauseUntilResumed() {
    // The loop reaps nothing meanwhile: no read can time out and the stream time stands still.
    pausable_->pause();
    status_.paused = true;
    if (window_ != nullptr) window_->noteInTitle("paused");
    bool quit = false;
    for (;;) {
        display_.showStatus(status_);
        quit = display_.pump();
        if (quit || signals_.received() != 0 || takeRequests()) break;
        std::this_thread::sleep_for(kIdlePump);
    }
    pausable_->resume();
    status_.paused = false;
    if (window_ != nullptr) window_->noteInTitle("");
    return quit;
}

void WindowPump::showUntilClosed(const Picture& picture) {
    status_.pausable = false;
    if (window_ != nullptr) window_->noteInTitle("replay ended");
    display_.present(picture);  // the lines drawn since the last field start
    for (;;) {
        display_.showStatus(status_);
        if (display_.pump() || signals_.received() != 0) return;
        display_.takeRequests();  // nothing is drawn any more: the keys change nothing
        std::this_thread::sleep_for(kIdlePump);
    }
}

}  // namespace quorvix
