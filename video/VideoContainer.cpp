/*
 * Looks first at what already stands at a path, then at its extension, to settle the container and
 * how it is opened, or leaves a whole message in `error`. Because the file system is asked first,
 * a named pipe called out.mkv still gets YUV4MPEG2.
 */
#include "video/VideoContainer.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quorvix {

namespace {

std::string lowerCase(std::string text) {
    // tolower is undefined for a negative value, which a plain char above 127 can be, hence the
    // cast first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::optional<VideoDestination> chooseVideoDestination(const std::string& path, std::string& error) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISFIFO(status.st_mode)) return VideoDestination{VideoContainer::Yuv4Mpeg, VideoPathKind::Pipe};
        if (!S_ISREG(status.st_mode)) {
            error = "quorvix: cannot write video " + path +
                    (S_ISDIR(status.st_mode) ? ": it is a folder" : ": it is neither a regular file nor a named pipe");
            return std::nullopt;
        }
    } else if (errno != ENOENT) {
        error = "quorvix: cannot write video " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }

    // A path that does not exist yet or a regular file gets here. Case does not count: clip.MP4
    // gives .mp4. A name that is nothing but .mp4 has no extension by these rules and becomes
    // Matroska.
    const std::string extension = lowerCase(std::filesystem::path(path).extension().string());
    if (extension.empty() || extension == ".mkv") return VideoDestination{VideoContainer::Matroska, VideoPathKind::File};
    if (extension == ".mp4") return VideoDestination{VideoContainer::Mp4, VideoPathKind::File};
    if (extension == ".y4m") return VideoDestination{VideoContainer::Yuv4Mpeg, VideoPathKind::File};
    error = "quorvix: cannot write video " + path + ": " + extension +
            " is not a kind quorvix writes; name it .mkv (lossless FFV1), .mp4 (H.264) or .y4m (YUV4MPEG2)";
    return std::nullopt;
}

}  // namespace quorvix
