#pragma once
// The Qt window of an ImageWindow: shows the last presented frame and maps the keyboard and
// the close request to the window procedure's actions (Ctrl-C copies, Esc posts a close, a
// close destroys the window and posts the quit message).
#include <QImage>
#include <QRasterWindow>

#include "base/Console.h"
#include "display/ArrowKeyState.h"
#include "display/ImageWindow.h"

namespace quorvix {

class PictureWindow final : public QRasterWindow {
public:
    PictureWindow(const ImageWindow& picture, Console& console);

    // Draws the picture by the present rule into the current client area; false when
    // there is nothing to draw into (closed, minimised or empty).
    bool present();
    bool quitPosted() const { return quitPosted_; }
    bool queryKey(ArrowKey key) { return arrowKeys_.query(key); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    const ImageWindow& picture_;
    Console& console_;
    QImage frame_;
    ArrowKeyState arrowKeys_;
    bool quitPosted_ = false;
};

}  // namespace quorvix
