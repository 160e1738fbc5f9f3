/*
 * Converts the decoder's picture to opaque RGB32 Qt images, either at picture size or stretched to
 * a client area. pictureImage() is copyPicture() into a fresh image, while stretchPicture() takes
 * its source rectangle from presentRects() and writes into an image the caller has already sized.
 */
#include "display/PictureImage.h"

#include <vector>

#include "display/ImageWindow.h"

namespace quorvix {

namespace {
// RGB32 wants the top byte set; the store's pixels have it 0.
constexpr QRgb opaque(std::uint32_t pixel) { return 0xFF000000u | pixel; }
}  // namespace

void copyPicture(const Picture& picture, QImage& image) {
    if (picture.width() <= 0 || picture.height() <= 0) {
        image = QImage();
        return;
    }
    const QSize size(picture.width(), picture.height());
    if (image.size() != size || image.format() != QImage::Format_RGB32) image = QImage(size, QImage::Format_RGB32);
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::int32_t x = 0; x < picture.width(); ++x) row[x] = opaque(picture.pixel(x, y));
    }
}

QImage pictureImage(const Picture& picture) {
    QImage image;
    copyPicture(picture, image);
    return image;
}

void stretchPicture(const Picture& picture, QImage& client) {
    const std::int32_t clientWidth = client.width();
    const std::int32_t clientHeight = client.height();
    const PresentRects rects = presentRects(picture.width(), picture.height(), clientWidth, clientHeight);
    // Also catches an empty client, whose zero side makes the source side zero, so the divisions
    // below never see a zero divisor.
    if (rects.source.width <= 0 || rects.source.height <= 0) {
        client.fill(Qt::black);
        return;
    }
    // The column mapping is the same for every row, so it is worked out once.
    std::vector<std::int32_t> sourceColumn(static_cast<std::size_t>(clientWidth));
    for (std::int32_t x = 0; x < clientWidth; ++x)
        sourceColumn[static_cast<std::size_t>(x)] =
            static_cast<std::int32_t>(std::int64_t{x} * rects.source.width / clientWidth);
    for (std::int32_t y = 0; y < clientHeight; ++y) {
        // The product is formed in 64 bits so it cannot overflow. With 576 source rows and 1152
        // client rows, y = 1151 gives 575, the last row.
        const auto sourceY = static_cast<std::int32_t>(std::int64_t{y} * rects.source.height / clientHeight);
        const std::uint32_t* source = picture.row(sourceY).data();
        auto* row = reinterpret_cast<QRgb*>(client.scanLine(y));
        for (std::int32_t x = 0; x < clientWidth; ++x) row[x] = opaque(source[sourceColumn[static_cast<std::size_t>(x)]]);
    }
}

}  // namespace quorvix
