#pragma once
// What the video tests share: synthetic pictures and readers of the written videos through
// Debian's ffprobe and ffmpeg.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Pictures.h"
#include "video/VideoWriter.h"

namespace quorvix::test {

// Red rises left to right and green top to bottom, with a fine texture; blue tells the
// frame: 40 x frameNumber (mod 256), plus the texture.
quorvix::Picture makeTestPicture(std::int32_t width, std::int32_t height, int frameNumber);
// The same picture as the tests compare pictures.
Picture comparable(const quorvix::Picture& picture);
// The frame number whose blue is nearest to the picture's mean blue (frames 0 to 6).
int frameNumberOf(const Picture& picture);

// ffprobe's stream entries of the first video stream, frames counted (nb_read_frames).
std::map<std::string, std::string> probeStream(const std::string& path);
// Presentation times of the decoded frames, in seconds, in display order.
std::vector<double> frameTimes(const std::string& path);
// The MD5 of every decoded frame's pixels, in order (ffmpeg's framemd5).
std::vector<std::string> frameDigests(const std::string& path);
// Every frame decoded to RGB, each `width` x `height` (the stream's size).
std::vector<Picture> decodeFrames(const std::string& path, int width, int height);
// The luma of every frame, full range (0 black).
std::vector<std::vector<std::uint8_t>> decodeLuma(const std::string& path, int width, int height);
// Frame `index` (counted from 0) decoded to RGB.
Picture decodeFrame(const std::string& path, int index, int width, int height);

// One YUV4MPEG2 frame of yuv444p: "FRAME\n" and its three planes.
constexpr std::size_t yuv4MpegFrameBytes(std::int32_t width, std::int32_t height) {
    return 6 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

// A program reading the pipe: it opens it (waiting for the writer, as players do), reads
// `chunk` bytes every `pause`, stops after `stopAfterFrames` whole frames (keeping the pipe
// open until resume(), then reading it to the end) or closes it after `closeAfterFrames`.
struct ReaderBehaviour {
    std::size_t chunk = 1 << 20;
    std::chrono::milliseconds pause{0};
    long stopAfterFrames = -1;
    long closeAfterFrames = -1;
};

class PipeReader {
public:
    // Frames of `frameBytes` each, after the header line.
    PipeReader(std::string path, std::size_t frameBytes, ReaderBehaviour behaviour);
    ~PipeReader() { frames(); }
    void resume() { resumed_ = true; }
    // Whole frames read, once the reader has ended; a reader that no writer ever came to is
    // let go first.
    long frames();

private:
    void read();

    std::string path_;
    std::size_t frameBytes_;
    ReaderBehaviour behaviour_;
    std::atomic<bool> resumed_{false};
    std::atomic<bool> opened_{false};
    long frames_ = 0;
    std::thread thread_;
};

}  // namespace quorvix::test
