#include "display/ClipboardCopy.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include "display/ClipboardDib.h"
#include "display/PictureImage.h"

namespace quorvix {

bool copyToClipboard(const Picture& picture, Console& console) {
    const QImage image = pictureImage(picture);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (image.isNull() || clipboard == nullptr) {
        console.write("quorvix: clipboard copy failed: no picture\n");
        return false;
    }
    const std::vector<std::uint8_t> bmp = bmpFileFromDib(clipboardDib(picture));
    auto* data = new QMimeData;
    data->setImageData(image);
    data->setData("image/bmp", QByteArray(reinterpret_cast<const char*>(bmp.data()), static_cast<qsizetype>(bmp.size())));
    // The clipboard owns the data from here on; a platform that cannot take ownership of
    // the selection drops it, which the guard notices.
    QPointer<QMimeData> guard(data);
    clipboard->setMimeData(data);
    if (guard.isNull() || clipboard->mimeData() != guard.data()) {
        console.write("quorvix: clipboard copy failed: the clipboard did not take the picture\n");
        return false;
    }
    console.write("(Clipboard-Copy done)\n");
    return true;
}

}  // namespace quorvix
