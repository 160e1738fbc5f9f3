#pragma once
// The window backend on Qt (QtGui only): owns the Qt application and the one picture window,
// and is the transfer loop's event pump.
#include <QGuiApplication>

#include <memory>

#include "base/Console.h"
#include "display/AspectView.h"
#include "display/DisplayBackend.h"
#include "display/PictureWindow.h"
#include "display/Snapshot.h"

namespace quorvix {

class QtBackend final : public DisplayBackend {
public:
    // The platform must be able to start (see DisplayProbe). `trueShape` (--aspect): the window
    // opens at the picture's true shape, fitted to the screen, instead of the mode's client area.
    // Without it the window opens so too when the mode's client area with the window's frame
    // does not fit the screen's area for windows.
    // `snapshotShape`: how key S writes the picture.
    QtBackend(Console& console, bool trueShape, SnapshotShape snapshotShape);

    void open(const Picture& picture, const std::string& title, std::int32_t clientWidth,
              std::int32_t clientHeight) override;
    bool present(const Picture& picture) override;
    // Delivers the pending window events and what they posted; true from the close on.
    bool pump() override;
    bool queryKey(ArrowKey key) override;
    void showStatus(const ViewStatus& status) override;
    WindowRequests takeRequests() override;
    void setTitle(const std::string& title) override;

    // The window once open, else null; lets a test look at its view.
    const PictureWindow* pictureWindow() const { return window_.get(); }
    // False on the platforms that draw nowhere anyone can see (offscreen, minimal).
    bool showsWindow() const override;

private:
    // The screen's area for windows less the window's frame (none before it is shown); empty
    // when the window has no screen.
    Size availableClientArea() const;
    // The client area of the picture at its true shape, fitted to that area: the largest that
    // is shown whole.
    Size trueShapeClientSize(const Picture& picture) const;
    // Chooses the view and the size for the screen: the true shape, fitted, when asked for or
    // when the mode's client area does not fit; the mode's client area otherwise. `shown`:
    // the window is on the screen in its frame.
    void fitToScreen(const Picture& picture, bool shown);

    Console& console_;
    bool trueShape_;
    SnapshotShape snapshotShape_;
    // The Qt application keeps references to its argc and argv for its whole life.
    int argc_ = 1;
    char programName_[8] = "quorvix";
    char* argv_[2] = {programName_, nullptr};
    std::unique_ptr<QGuiApplication> application_;
    std::unique_ptr<PictureWindow> window_;  // declared after the application: goes first
    Size modeClient_;  // the client area the mode asks for
    // The picture whose window is to be fitted again once it is shown in its frame.
    const Picture* fitting_ = nullptr;
};

}  // namespace quorvix
