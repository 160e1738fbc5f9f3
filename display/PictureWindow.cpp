#include "display/PictureWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <optional>

#include "display/AspectView.h"
#include "display/ClipboardCopy.h"
#include "display/PictureImage.h"
#include "display/PictureSave.h"

namespace quorvix {

namespace {
// The background brush that shows where no frame has been drawn yet.
const QColor background(128, 128, 128);
// The bars beside or above a picture shown at its true shape.
const QColor letterbox(0, 0, 0);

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

QRect toQRect(const Rect& rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }
}  // namespace

PictureWindow::PictureWindow(const Picture& picture, Console& console, bool trueShape, SnapshotShape snapshotShape)
    : picture_(picture), console_(console), trueShape_(trueShape), snapshotShape_(snapshotShape) {}

bool PictureWindow::present() {
    if (quitPosted_ || (windowStates() & Qt::WindowMinimized) || width() <= 0 || height() <= 0) return false;
    if (trueShape_) {
        copyPicture(picture_, frame_);
    } else {
        if (frame_.size() != size()) frame_ = QImage(size(), QImage::Format_RGB32);
        stretchPicture(picture_, frame_);
    }
    update();
    return true;
}

void PictureWindow::setTrueShape(bool trueShape) {
    if (trueShape == trueShape_) return;
    trueShape_ = trueShape;
    // The frame is the other kind now; until it can be made again the window shows none.
    if (!present()) frame_ = QImage();
    update();
}

void PictureWindow::showStatus(const ViewStatus& status) {
    if (status == status_) return;
    status_ = status;
    if (statusShown_) update();
}

void PictureWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client(QPoint(0, 0), size());
    if (frame_.isNull()) {
        painter.fillRect(client, background);
    } else if (trueShape_) {
        const PixelAspect aspect = picture_.pixelAspect();
        const Rect target = letterboxRect(std::int64_t{frame_.width()} * aspect.width,
                                          std::int64_t{frame_.height()} * aspect.height, Size{width(), height()});
        painter.fillRect(client, letterbox);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(toQRect(target), frame_);
    } else {
        painter.fillRect(client, background);
        painter.drawImage(QPoint(0, 0), frame_);
    }
    if (statusShown_) paintStatusLine(painter);
}

void PictureWindow::paintStatusLine(QPainter& painter) {
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    const QString first = QString::fromStdString(statusLine(status_));
    const QString second = QString::fromStdString(settingsLine(status_));
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height();
    const QRect box(4, 4, std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second)) + 12,
                    2 * lineHeight + 6);
    painter.fillRect(box, QColor(0, 0, 0, 160));
    painter.setPen(Qt::white);
    painter.drawText(QRect(box.x() + 6, box.y() + 3, box.width() - 12, lineHeight), Qt::AlignLeft, first);
    painter.drawText(QRect(box.x() + 6, box.y() + 3 + lineHeight, box.width() - 12, lineHeight), Qt::AlignLeft, second);
}

void PictureWindow::postClose() {
    // Posted, like the close box's request; the pump delivers it in the same pass.
    QCoreApplication::postEvent(this, new QCloseEvent);
}

bool PictureWindow::viewingKey(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // A setting's key held down steps it at the repeat rate, as a knob turned on.
    if (const std::optional<SettingStep> step = settingStepOf(static_cast<char32_t>(event.key()))) {
        requests_.steps.push_back(*step);
        return true;
    }
    // Holding a toggle down would flip it at the repeat rate.
    const bool repeat = event.isAutoRepeat();
    switch (event.key()) {
        case Qt::Key_A:
            if (!repeat) setTrueShape(!trueShape_);
            return true;
        case Qt::Key_F:
            if (!repeat) setWindowStates(windowStates() ^ Qt::WindowFullScreen);
            return true;
        case Qt::Key_S:
            if (!repeat) savePictureNow(picture_, console_, snapshotShape_);
            return true;
        case Qt::Key_Q:
            postClose();
            return true;
        case Qt::Key_I:
            if (repeat) return true;
            statusShown_ = !statusShown_;
            update();
            return true;
        case Qt::Key_Space:
            if (!repeat) requests_.pauseToggled = !requests_.pauseToggled;
            return true;
        default:
            return false;
    }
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
            postClose();
            break;
        default:
            if (!viewingKey(*event)) QRasterWindow::keyPressEvent(event);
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
    // The close is accepted: Qt destroys the platform window after this, and the pump reports
    // the end of the run. The picture and this object stay until the program ends.
    event->accept();
    quitPosted_ = true;
}

}  // namespace quorvix
