#include "display/QtBackend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>

#include "display/AspectView.h"

namespace quorvix {

QtBackend::QtBackend(Console& console, bool trueShape, SnapshotShape snapshotShape)
    : console_(console), trueShape_(trueShape), snapshotShape_(snapshotShape) {
    if (QCoreApplication::instance() == nullptr) application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    // The end of the run is the transfer loop's decision, once the pump reports the window closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void QtBackend::open(const Picture& picture, const std::string& title, std::int32_t clientWidth,
                     std::int32_t clientHeight) {
    window_ = std::make_unique<PictureWindow>(picture, console_, trueShape_, snapshotShape_);
    window_->setTitle(QString::fromStdString(title));
    modeClient_ = Size{clientWidth, clientHeight};
    // The frame is not known yet: the window is fitted as if it had none, and again once shown.
    fitToScreen(picture, false);
    fitting_ = &picture;
    const QScreen* screen = window_->screen();
    window_->setFramePosition(screen != nullptr ? screen->availableGeometry().topLeft() : QPoint(0, 0));
    window_->show();
}

void QtBackend::fitToScreen(const Picture& picture, bool shown) {
    const Size available = availableClientArea();
    const bool modeFits = available.width <= 0 || available.height <= 0 ||
                          (modeClient_.width <= available.width && modeClient_.height <= available.height);
    const bool switching = !window_->trueShape() && !modeFits;
    if (switching) window_->setTrueShape(true);
    // A Qt window's geometry is its client area, so this is exactly the size asked for. Once
    // shown, a window that keeps its view is only made smaller, as its frame may ask.
    const Size size = window_->trueShape() ? trueShapeClientSize(picture) : modeClient_;
    if (!shown || switching || size.width < window_->width() || size.height < window_->height()) {
        window_->resize(size.width, size.height);
    }
}

bool QtBackend::present(const Picture&) { return window_ != nullptr && window_->present(); }

bool QtBackend::pump() {
    QCoreApplication::processEvents();
    // What the handlers posted in this pass (the close of Esc) is delivered in the same pass,
    // and so are deferred deletions, which the plain event processing leaves alone.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (fitting_ != nullptr && window_ != nullptr && window_->isExposed()) {
        // Shown now, in the window manager's frame, which may make it run off the screen.
        fitToScreen(*fitting_, true);
        fitting_ = nullptr;
    }
    return window_ != nullptr && window_->quitPosted();
}

bool QtBackend::queryKey(ArrowKey key) { return window_ != nullptr && window_->queryKey(key); }

void QtBackend::showStatus(const ViewStatus& status) {
    if (window_ != nullptr) window_->showStatus(status);
}

WindowRequests QtBackend::takeRequests() { return window_ != nullptr ? window_->takeRequests() : WindowRequests{}; }

void QtBackend::setTitle(const std::string& title) {
    if (window_ != nullptr) window_->setTitle(QString::fromStdString(title));
}

Size QtBackend::availableClientArea() const {
    const QScreen* screen = window_->screen();
    if (screen == nullptr) return {};
    // Less the frame the window manager adds: known once the window is shown, none before.
    const QMargins frame = window_->frameMargins();
    const QRect area = screen->availableGeometry();
    return Size{area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom()};
}

Size QtBackend::trueShapeClientSize(const Picture& picture) const {
    return trueShapeSize(picture.width(), picture.height(), picture.pixelAspect(), availableClientArea());
}

bool QtBackend::showsWindow() const {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace quorvix
