#pragma once
// Which kind of video a path asks for: the container follows the file name, and a named
// pipe or standard output ("-", or the file or pipe it is) always gets YUV4MPEG2, the one a
// reading program can take without seeking.
#include <optional>
#include <string>

namespace quorvix {

enum class VideoContainer {
    Matroska,  // FFV1, lossless RGB: the archival choice, and the one for a name without extension
    Mp4,       // H.264 in yuv420p, for viewing
    Yuv4Mpeg,  // uncompressed yuv444p frames, for a pipe to another program
};

// What the path is now: not there yet or a regular file (written under a temporary name
// beside it), or a stream written in order only: a named pipe (opened once a reader is there)
// or standard output.
enum class VideoPathKind { File, Pipe };

struct VideoDestination {
    VideoContainer container = VideoContainer::Matroska;
    VideoPathKind kind = VideoPathKind::File;
};

// The container and kind of `path`; nothing, with `error` set to the whole message, for an
// extension other than the three, a folder or another kind of file.
std::optional<VideoDestination> chooseVideoDestination(const std::string& path, std::string& error);

}  // namespace quorvix
