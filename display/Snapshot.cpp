#include "display/Snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QString>

#include "base/OutputFile.h"
#include "display/PictureImage.h"

namespace quorvix {

namespace {

// The writer's format for the extension in any case; a name without one is PNG.
QByteArray snapshotFormat(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.size() <= 1) return "png";
    return QByteArray::fromStdString(extension.substr(1)).toLower();
}

// With the effective ids, as opening the file will use them.
bool writable(const std::filesystem::path& path) {
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// About 72 dots per inch down the picture, and across it in the ratio that gives its pixels
// their shape: a viewer that reads the density (a PNG's pHYs) shows them so.
void setPixelAspect(QImage& image, PixelAspect aspect) {
    constexpr int kDotsPerMeter = 2835;
    const int scale = std::max(1, (kDotsPerMeter + aspect.width / 2) / aspect.width);
    image.setDotsPerMeterX(aspect.height * scale);
    image.setDotsPerMeterY(aspect.width * scale);
}

}  // namespace

bool checkSnapshotPath(const std::string& path, std::string& error) {
    const std::string prefix = "quorvix: cannot write snapshot " + path + ": ";
    const std::filesystem::path file(path);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        error = prefix + "it is a folder";
        return false;
    }
    if (!std::filesystem::is_directory(folder, ignored)) {
        const bool exists = std::filesystem::exists(folder, ignored);
        error = prefix + (exists ? folder.string() + " is not a folder" : "folder " + folder.string() + " does not exist");
        return false;
    }
    if (!writable(folder)) {
        error = prefix + "folder " + folder.string() + " is not writable";
        return false;
    }
    const QByteArray format = snapshotFormat(path);
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    if (!formats.contains(format)) {
        error = prefix + "no image writer for ." + format.toStdString() + " (" + formats.join(", ").toStdString() + ")";
        return false;
    }
    if (std::filesystem::exists(file, ignored) && !writable(file)) {
        error = prefix + "the file is not writable";
        return false;
    }
    return true;
}

bool saveSnapshot(const Picture& picture, const std::string& path, std::string& reason, SnapshotShape shape,
                  ReplacementRules rules) {
    QImage image = pictureImage(picture);
    if (shape == SnapshotShape::FourThree && !image.isNull()) {
        image = image.scaled(kFourThreeWidth, kFourThreeHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        setPixelAspect(image, PixelAspect{});  // square pixels
    } else {
        setPixelAspect(image, picture.pixelAspect());
    }
    // Encoded in memory first: the file is then one write whose failure has the system's reason.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, snapshotFormat(path));
    if (image.isNull() || !writer.write(image)) {
        reason = image.isNull() ? "no picture" : writer.errorString().toStdString();
        return false;
    }
    std::unique_ptr<OutputFile> file = OutputFile::open(path, {std::move(rules), {}}, reason);
    if (!file) return false;
    // A named pipe gets the stall time to find a reader and then to take the picture.
    file->limitStall();
    const auto deadline = OutputFile::Clock::now() + kReaderStallTime;
    if (!file->waitForReader([deadline] { return OutputFile::Clock::now() >= deadline; })) {
        reason = file->failure() != OutputFailure::None ? file->failureText() : "nobody opened the pipe within 2 s";
        return false;
    }
    if (!file->write(std::span(reinterpret_cast<const std::uint8_t*>(encoded.constData()),
                               static_cast<std::size_t>(encoded.size())))) {
        reason = file->failureText();
        return false;
    }
    return file->place(reason) && file->close(reason);
}

}  // namespace quorvix
