#include "display/QtBackend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>

#include "display/AspectView.h"

namespace quorvix {

QtBackend::QtBackend(Console& console, bool trueShape) : console_(console), trueShape_(trueShape) {
    if (QCoreApplication::instance() == nullptr) application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    // The end of the run is the transfer loop's decision, on the quit message.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void QtBackend::open(ImageWindow& window, const std::string& title, std::int32_t clientWidth,
                     std::int32_t clientHeight) {
    window_ = std::make_unique<PictureWindow>(window, console_, trueShape_);
    window_->setTitle(QString::fromStdString(title));
    // A Qt window's geometry is its client area, so this is exactly the requested size.
    if (trueShape_) {
        const Size size = trueShapeSize(window.width(), window.height(), window.pixelAspect(), availableClientArea());
        window_->resize(size.width, size.height);
    } else {
        window_->resize(clientWidth, clientHeight);
    }
    window_->setFramePosition(QPoint(0, 0));
    window_->show();
}

bool QtBackend::present(const ImageWindow&) { return window_ != nullptr && window_->present(); }

bool QtBackend::pump() {
    QCoreApplication::processEvents();
    // What the handlers posted in this pass (the close of Esc) is delivered in the same pass,
    // and so are deferred deletions, which the plain event processing leaves alone.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window_ != nullptr && window_->quitPosted();
}

bool QtBackend::queryKey(ArrowKey key) { return window_ != nullptr && window_->queryKey(key); }

void QtBackend::showStatus(const ViewStatus& status) {
    if (window_ != nullptr) window_->showStatus(status);
}

Size QtBackend::availableClientArea() const {
    const QScreen* screen = window_->screen();
    if (screen == nullptr) return {};
    // The frame the window manager adds, as far as it is known before the window is shown.
    const QMargins frame = window_->frameMargins();
    const QRect area = screen->availableGeometry();
    return Size{area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom()};
}

bool QtBackend::showsWindow() const {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace quorvix
