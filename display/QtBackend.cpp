#include "display/QtBackend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>

#include "display/AspectView.h"

namespace quorvix {

QtBackend::QtBackend(Console& console, bool trueShape) : console_(console), trueShape_(trueShape) {
    if (QCoreApplication::instance() == nullptr) application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    // The end of the run is the transfer loop's decision, once the pump reports the window closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void QtBackend::open(const Picture& picture, const std::string& title, std::int32_t clientWidth,
                     std::int32_t clientHeight) {
    window_ = std::make_unique<PictureWindow>(picture, console_, trueShape_);
    window_->setTitle(QString::fromStdString(title));
    // A Qt window's geometry is its client area, so this is exactly the requested size.
    if (trueShape_) {
        const Size size = trueShapeClientSize(picture);
        window_->resize(size.width, size.height);
        fitting_ = &picture;
    } else {
        window_->resize(clientWidth, clientHeight);
    }
    window_->setFramePosition(QPoint(0, 0));
    window_->show();
}

bool QtBackend::present(const Picture&) { return window_ != nullptr && window_->present(); }

bool QtBackend::pump() {
    QCoreApplication::processEvents();
    // What the handlers posted in this pass (the close of Esc) is delivered in the same pass,
    // and so are deferred deletions, which the plain event processing leaves alone.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (fitting_ != nullptr && window_ != nullptr && window_->isExposed()) {
        // Shown now, in the window manager's frame: made smaller if the frame would run off the screen.
        const Size size = trueShapeClientSize(*fitting_);
        if (size.width < window_->width() || size.height < window_->height()) window_->resize(size.width, size.height);
        fitting_ = nullptr;
    }
    return window_ != nullptr && window_->quitPosted();
}

bool QtBackend::queryKey(ArrowKey key) { return window_ != nullptr && window_->queryKey(key); }

void QtBackend::showStatus(const ViewStatus& status) {
    if (window_ != nullptr) window_->showStatus(status);
}

Size QtBackend::trueShapeClientSize(const Picture& picture) const {
    Size available;
    if (const QScreen* screen = window_->screen(); screen != nullptr) {
        // Less the frame the window manager adds: known once the window is shown, none before.
        const QMargins frame = window_->frameMargins();
        const QRect area = screen->availableGeometry();
        available = Size{area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom()};
    }
    return trueShapeSize(picture.width(), picture.height(), picture.pixelAspect(), available);
}

bool QtBackend::showsWindow() const {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace quorvix
