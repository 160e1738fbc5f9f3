// The tour's helper (scripts/make-tour): the virtual grabber's test card as a mode's picture
// sees it, and how close a decoded picture comes to it.
//   quorvix-tour-card card MODE OUT.png   the card box-averaged to the mode's picture size
//                                         (MODE 3a or 6a: the adaptive picture's with that mode)
//   quorvix-tour-card psnr PICTURE.png    the PSNR of a decoded picture against the card
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include "render/ModePictures.h"
#include "sim/CardComparison.h"
#include "sim/Scene.h"

namespace {

using namespace quorvix;

int usage() {
    std::fputs("usage: quorvix-tour-card card MODE[a] OUT.png | psnr PICTURE.png\n", stderr);
    return 2;
}

int writeCard(const std::string& modeText, const std::string& path) {
    const bool adaptive = modeText.size() == 2 && modeText[1] == 'a';
    const int mode = modeText.size() == 1 || adaptive ? modeText[0] - '0' : -1;
    const ModePicture* row = modePicture(mode, adaptive);
    if (row == nullptr) return usage();
    const ModePicture& picture = *row;
    const std::vector<double> averaged = boxAveraged(makeTestCard(), picture.width, picture.height);
    QImage image(picture.width, picture.height, QImage::Format_RGB888);
    for (int y = 0; y < picture.height; ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < picture.width * 3; ++i)
            row[i] = static_cast<uchar>(std::lround(averaged[static_cast<std::size_t>(y * picture.width * 3 + i)]));
    }
    if (!image.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "quorvix-tour-card: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

int printPsnr(const std::string& path) {
    const QImage image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || kSceneWidth % image.width() != 0 || image.height() > kSceneHeight) {
        std::fprintf(stderr, "quorvix-tour-card: %s is not a decoded picture\n", path.c_str());
        return 1;
    }
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) pixels.push_back(row[x] & 0xFFFFFFu);
    }
    std::printf("%.2f\n", psnrAgainstScene(makeTestCard(), pixels, image.width(), image.height()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "card") return writeCard(args[1], args[2]);
    if (args.size() == 2 && args[0] == "psnr") return printPsnr(args[1]);
    return usage();
}
