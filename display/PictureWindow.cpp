#include "display/PictureWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include <optional>

#include "display/ClipboardCopy.h"
#include "display/PictureImage.h"

namespace quorvix {

namespace {
// The background brush that shows where no frame has been drawn yet.
const QColor background(128, 128, 128);

std::optional<ArrowKey> arrowKeyOf(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Left) return ArrowKey::Left;
    if (event.key() == Qt::Key_Right) return ArrowKey::Right;
    return std::nullopt;
}

// The character a key press types: 3 for Ctrl-C, 27 for Esc, as the keyboard layout gives them.
char32_t characterOf(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Escape) return 27;
    if (event.key() == Qt::Key_C && (event.modifiers() & Qt::ControlModifier)) return 3;
    const QString text = event.text();
    return text.size() == 1 ? text.front().unicode() : 0;
}
}  // namespace

PictureWindow::PictureWindow(const ImageWindow& picture, Console& console) : picture_(picture), console_(console) {}

bool PictureWindow::present() {
    if (quitPosted_ || (windowStates() & Qt::WindowMinimized) || width() <= 0 || height() <= 0) return false;
    if (frame_.size() != size()) frame_ = QImage(size(), QImage::Format_RGB32);
    stretchPicture(picture_, frame_);
    update();
    return true;
}

void PictureWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), background);
    if (!frame_.isNull()) painter.drawImage(QPoint(0, 0), frame_);
}

void PictureWindow::keyPressEvent(QKeyEvent* event) {
    if (const auto arrow = arrowKeyOf(*event)) {
        if (!event->isAutoRepeat()) arrowKeys_.press(*arrow);
        return;
    }
    switch (characterOf(*event)) {
        case 3:
            copyToClipboard(picture_, console_);
            break;
        case 27:
            // Posted, like the close box's request; the pump delivers it in the same pass.
            QCoreApplication::postEvent(this, new QCloseEvent);
            break;
        default:
            QRasterWindow::keyPressEvent(event);
    }
}

void PictureWindow::keyReleaseEvent(QKeyEvent* event) {
    if (const auto arrow = arrowKeyOf(*event)) {
        if (!event->isAutoRepeat()) arrowKeys_.release(*arrow);
        return;
    }
    QRasterWindow::keyReleaseEvent(event);
}

void PictureWindow::focusOutEvent(QFocusEvent* event) {
    arrowKeys_.releaseAll();
    QRasterWindow::focusOutEvent(event);
}

void PictureWindow::closeEvent(QCloseEvent* event) {
    // The close is accepted: Qt destroys the platform window after this, and the quit
    // message is posted. The picture and this object stay until the program ends.
    event->accept();
    quitPosted_ = true;
}

}  // namespace quorvix
