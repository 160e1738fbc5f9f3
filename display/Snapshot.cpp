#include "display/Snapshot.h"

#include <QString>

#include "display/PictureImage.h"

namespace quorvix {

bool saveSnapshot(const ImageWindow& window, const std::string& path) {
    const QImage image = pictureImage(window);
    return !image.isNull() && image.save(QString::fromStdString(path), "PNG");
}

}  // namespace quorvix
