/*
 * Converts the bottom-up pixel store into top-down RGB32 images. copyPicture works at picture size
 * through pixel(), which does the row flip, and pictureImage wraps it for callers without an image
 * to reuse. stretchPicture reads the store directly and flips the rows itself.
 */
#include "display/PictureImage.h"

#include <vector>

namespace quorvix {

namespace {
// RGB32 wants the top byte set; the store's pixels have it 0.
constexpr QRgb opaque(std::uint32_t pixel) { return 0xFF000000u | pixel; }
}  // namespace

void copyPicture(const ImageWindow& window, QImage& image) {
    if (window.width() <= 0 || window.height() <= 0) {
        image = QImage();
        return;
    }
    const QSize size(window.width(), window.height());
    // A new QImage starts uninitialised, which is harmless because the loops below write each
    // pixel.
    if (image.size() != size || image.format() != QImage::Format_RGB32) image = QImage(size, QImage::Format_RGB32);
    for (std::int32_t y = 0; y < window.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::int32_t x = 0; x < window.width(); ++x) row[x] = opaque(window.pixel(x, y));
    }
}

QImage pictureImage(const ImageWindow& window) {
    QImage image;
    copyPicture(window, image);
    return image;
}

void stretchPicture(const ImageWindow& window, QImage& client) {
    const std::int32_t clientWidth = client.width();
    const std::int32_t clientHeight = client.height();
    const PresentRects rects = presentRects(window.width(), window.height(), clientWidth, clientHeight);
    // The source is empty when the picture or the client is; past this test both client sides are
    // at least 1, so the divisions are defined.
    if (rects.source.width <= 0 || rects.source.height <= 0) {
        client.fill(Qt::black);
        return;
    }
    // The column mapping is the same for each row, so it is worked out once. With a 320-pixel
    // picture in a 640-pixel client, x = 639 maps to column 319.
    std::vector<std::int32_t> sourceColumn(static_cast<std::size_t>(clientWidth));
    for (std::int32_t x = 0; x < clientWidth; ++x)
        sourceColumn[static_cast<std::size_t>(x)] =
            static_cast<std::int32_t>(std::int64_t{x} * rects.source.width / clientWidth);
    for (std::int32_t y = 0; y < clientHeight; ++y) {
        const auto sourceY = static_cast<std::int32_t>(std::int64_t{y} * rects.source.height / clientHeight);
        // The flip uses the full picture height, not the source height, so a smaller client shows
        // the top rows.
        const std::uint32_t* source = &window.storedPixels()[static_cast<std::size_t>(window.height() - 1 - sourceY) *
                                                             static_cast<std::size_t>(window.stride())];
        auto* row = reinterpret_cast<QRgb*>(client.scanLine(y));
        for (std::int32_t x = 0; x < clientWidth; ++x) row[x] = opaque(source[sourceColumn[static_cast<std::size_t>(x)]]);
    }
}

}  // namespace quorvix
