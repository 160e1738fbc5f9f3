/*
 * Decides container and way of writing in two steps: what inspectOutputPath() finds at the path,
 * then the lower-cased extension. A pipe is settled by the first step alone, a folder or device is
 * refused there, and the rest fall through to the extension tests.
 */
#include "video/VideoContainer.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/OutputPath.h"

namespace quorvix {

namespace {

std::string lowerCase(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which non-ASCII bytes can be where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::optional<VideoDestination> chooseVideoDestination(const std::string& path, std::string& error) {
    const OutputPath where = inspectOutputPath(path);
    const std::string extension = lowerCase(std::filesystem::path(path).extension().string());
    switch (where.kind) {
    case OutputKind::Pipe:
        return VideoDestination{VideoContainer::Yuv4Mpeg, VideoPathKind::Pipe};
    case OutputKind::StandardOutput:
        // Written in order only; a file it is redirected to may still name its container.
        if (extension.empty()) return VideoDestination{VideoContainer::Yuv4Mpeg, VideoPathKind::Pipe};
        break;
    case OutputKind::Folder:
    case OutputKind::Device:
        error = "quorvix: cannot write video " + path +
                (where.kind == OutputKind::Folder ? ": it is a folder" : ": it is neither a regular file nor a named pipe");
        return std::nullopt;
    // With a missing folder, "gone/clip.avi" is therefore refused for its extension, and
    // "gone/clip.mkv" is accepted here.
    case OutputKind::Unreachable:
        // A folder not there is for making the file to say; the name is judged first.
        if (where.error == ENOENT) break;
        error = "quorvix: cannot write video " + path + ": " + std::strerror(where.error);
        return std::nullopt;
    case OutputKind::NewFile:
    case OutputKind::RegularFile:
        break;
    }
    // Standard output that reaches this line has an extension, which picks the container but
    // leaves the kind as Pipe.
    const VideoPathKind kind = where.kind == OutputKind::StandardOutput ? VideoPathKind::Pipe : VideoPathKind::File;
    // A file named just ".mkv" has no extension to std::filesystem and lands here too, whereas
    // "clip." has the extension "." and is refused below.
    if (extension.empty() || extension == ".mkv") return VideoDestination{VideoContainer::Matroska, kind};
    if (extension == ".mp4") return VideoDestination{VideoContainer::Mp4, kind};
    if (extension == ".y4m") return VideoDestination{VideoContainer::Yuv4Mpeg, kind};
    error = "quorvix: cannot write video " + path + ": " + extension +
            " is not a kind quorvix writes; name it .mkv (lossless FFV1), .mp4 (H.264) or .y4m (YUV4MPEG2)";
    return std::nullopt;
}

}  // namespace quorvix
