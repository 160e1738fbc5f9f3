#include "display/QtBackend.h"

#include <QCoreApplication>
#include <QEvent>

namespace quorvix {

QtBackend::QtBackend(Console& console) : console_(console) {
    if (QCoreApplication::instance() == nullptr) application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    // The end of the run is the transfer loop's decision, on the quit message.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void QtBackend::open(ImageWindow& window, const std::string& title, std::int32_t clientWidth,
                     std::int32_t clientHeight) {
    window_ = std::make_unique<PictureWindow>(window, console_);
    window_->setTitle(QString::fromStdString(title));
    // A Qt window's geometry is its client area, so this is exactly the requested size.
    window_->resize(clientWidth, clientHeight);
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

}  // namespace quorvix
