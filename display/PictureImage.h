#pragma once
// The picture of an ImageWindow as a Qt image: at picture size for snapshots and the
// clipboard, and stretched into a client area by the present rule for the window.
#include <QImage>

#include "display/ImageWindow.h"

namespace quorvix {

// Picture size, top row first; a null image for an empty picture.
QImage pictureImage(const ImageWindow& window);
// The same into `image`, which keeps its memory when it has the picture's size already.
void copyPicture(const ImageWindow& window, QImage& image);

// Fills all of `client` (RGB32, the client-area size) from the source rectangle that
// presentRects() gives, by nearest neighbour: client pixel (x, y) shows source pixel
// (x * sourceWidth / clientWidth, y * sourceHeight / clientHeight).
void stretchPicture(const ImageWindow& window, QImage& client);

}  // namespace quorvix
