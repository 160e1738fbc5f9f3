#pragma once
// The picture as a Qt image: at picture size for snapshots and the
// clipboard, and stretched into a client area by the present rule for the picture.
#include <QImage>

#include "base/Picture.h"

namespace quorvix {

// Picture size, top row first; a null image for an empty picture.
QImage pictureImage(const Picture& picture);
// The same into `image`, which keeps its memory when it has the picture's size already.
void copyPicture(const Picture& picture, QImage& image);

// Fills all of `client` (RGB32, the client-area size) from the source rectangle that
// presentRects() gives, by nearest neighbour: client pixel (x, y) shows source pixel
// (x * sourceWidth / clientWidth, y * sourceHeight / clientHeight).
void stretchPicture(const Picture& picture, QImage& client);

}  // namespace quorvix
