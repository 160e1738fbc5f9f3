#include "display/Snapshot.h"

#include <QImage>
#include <QString>

namespace quorvix {

bool saveSnapshot(const ImageWindow& window, const std::string& path) {
    if (window.width() <= 0 || window.height() <= 0) return false;
    QImage image(window.width(), window.height(), QImage::Format_RGB32);
    for (std::int32_t y = 0; y < window.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::int32_t x = 0; x < window.width(); ++x) row[x] = 0xFF000000u | window.pixel(x, y);
    }
    return image.save(QString::fromStdString(path), "PNG");
}

}  // namespace quorvix
