#pragma once
// The run's side of the window, as the transfer loop pumps it once a buffer: the window's
// events, the arrow keys handed to mode 6, the status lines, and what the keys ask of the run:
// the picture settings (the renderer draws with them from the next line on) and, on a paced
// replay, the pause. Also the window's wait at the end of a replay.
#include "app/EndSignals.h"
#include "capture/ReplayLink.h"
#include "decode/Colour.h"
#include "display/DisplayBackend.h"
#include "display/ImageWindow.h"
#include "display/ViewStatus.h"
#include "render/Renderer.h"

namespace quorvix {

class WindowPump {
public:
    // `window` is none in a mode without a picture; `pausable` is the paced replay that Space
    // pauses, none for any other link. `status` holds the report's figures, which the run
    // fills in.
    WindowPump(DisplayBackend& display, Renderer& renderer, ViewStatus& status, ImageWindow* window,
               ReplayLink* pausable, const EndSignals& signals, const ImageAdjust& adjust);

    // One pass; true once the window's quit has come. While paused it stays in here, handling
    // the window's events, until Space again, the quit or a signal (the loop then ends the run).
    bool operator()();
    // At the end of a replay: the last picture, the title saying so, until Esc, the window's
    // close or a signal. The keys ask nothing more of the run.
    void showUntilClosed(const Picture& picture);

    // The picture settings as the keys left them.
    const ImageAdjust& adjust() const { return adjust_; }

private:
    // Applies the setting steps the keys asked for; true when they asked for the pause (or
    // its end) of a replay that has one.
    bool takeRequests();
    // Paused until Space again; the pump's answer.
    bool pauseUntilResumed();
    void showSettings();

    DisplayBackend& display_;
    Renderer& renderer_;
    ViewStatus& status_;
    ImageWindow* window_;
    ReplayLink* pausable_;
    const EndSignals& signals_;
    ImageAdjust adjust_;
};

}  // namespace quorvix
