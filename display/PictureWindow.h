#pragma once
// The Qt window of the picture: shows the last presented frame and handles the keyboard and
// the close request (Ctrl-C copies, Esc or Q posts a close request, an accepted close destroys
// the platform window and ends the run at the next pump), the viewing keys: A the picture at
// its true shape, F full screen, S save the picture now, I the status line; and what the run
// is asked for (WindowRequests): the picture settings' digit keys and Space's pause.
#include <QImage>
#include <QRasterWindow>

#include <utility>

#include "base/Console.h"
#include "display/ArrowKeyState.h"
#include "display/Snapshot.h"
#include "base/Picture.h"
#include "display/ViewStatus.h"
#include "display/WindowRequests.h"

namespace quorvix {

class PictureWindow final : public QRasterWindow {
public:
    // `trueShape`: start in the view at the picture's true shape (--aspect); `snapshotShape`:
    // how key S writes the picture.
    PictureWindow(const Picture& picture, Console& console, bool trueShape, SnapshotShape snapshotShape);

    // Draws the picture into the current client area (by the present rule, or at its true
    // shape); false when there is nothing to draw into (closed, minimised or empty).
    bool present();
    bool quitPosted() const { return quitPosted_; }
    bool queryKey(ArrowKey key) { return arrowKeys_.query(key); }
    void showStatus(const ViewStatus& status);
    bool trueShape() const { return trueShape_; }
    // Switches between the view at the picture's true shape and the mode's, as key A does.
    void setTrueShape(bool trueShape);
    WindowRequests takeRequests() { return std::exchange(requests_, {}); }
    bool statusShown() const { return statusShown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A viewing key (A, F, S, Q, I in either case), a picture setting's digit or Space, without
    // Ctrl, Alt or Meta; false for others.
    bool viewingKey(const QKeyEvent& event);
    void postClose();
    void paintStatusLine(QPainter& painter);

    const Picture& picture_;
    Console& console_;
    // The present rule's frame at client size, or in the true-shape view the picture at its
    // own size, scaled smoothly when painted.
    QImage frame_;
    ArrowKeyState arrowKeys_;
    WindowRequests requests_;
    ViewStatus status_;
    bool trueShape_;
    SnapshotShape snapshotShape_;
    bool statusShown_ = false;
    bool quitPosted_ = false;
};

}  // namespace quorvix
