#pragma once
// The FFmpeg libraries' side of one video: the muxer, the encoder and the colour conversion
// of its container, writing through an OutputFile, each frame whole as soon as it is encoded.
//   .mkv: FFV1 (level 3, 12 slices with CRCs, every frame a key frame) in bgr0, lossless.
//   .mp4: H.264 by libx264, yuv420p, CRF 20, preset veryfast; an odd size padded with black;
//         one fragment a frame, so that the file plays without its end.
//   .y4m: YUV4MPEG2, yuv444p, BT.601 limited range like the others' YUV.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/PixelAspect.h"
#include "video/VideoContainer.h"
#include "base/OutputFile.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwsContext;

namespace quorvix {

struct FrameSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The size the container's encoder takes for a picture: H.264 in yuv420p needs even sides.
FrameSize encodedSize(VideoContainer container, std::int32_t width, std::int32_t height);

class VideoEncoder {
public:
    // Muxer and encoder set up and opened for pictures of `width` x `height` (the encoded
    // size may be larger: encodedSize). Nothing, with `error` set to the reason, when the
    // FFmpeg libraries cannot make this kind of video.
    static std::unique_ptr<VideoEncoder> create(VideoContainer container, std::int32_t width, std::int32_t height,
                                                PixelAspect aspect, OutputFile& target, std::string& error);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // False, with error() set, when the header could not be written.
    bool writeHeader();
    // One picture in the encoded size, top row first, 0x00RRGGBB, shown from grid place `place`
    // (in 1/25 s). False, with error() set, when it could not be encoded or written.
    bool encode(std::span<const std::uint32_t> pixels, std::int64_t place);
    // The last picture encoded, again, at `place`: a container without time stamps fills a
    // gap this way.
    bool repeatLast(std::int64_t place);
    // The frames the encoder holds, then the trailer.
    bool finish();

    // Frames handed whole to the target so far: in the file or the pipe.
    std::int64_t framesWritten() const { return framesWritten_; }
    const std::string& error() const { return error_; }

private:
    VideoEncoder(VideoContainer container, OutputFile& target) : container_(container), target_(target) {}
    bool fail(const char* what, int code);
    bool send(const AVFrame* frame);
    // Muxes one packet and flushes it out; false with error() set.
    bool write(AVPacket* packet);
    // Everything muxed so far out to the target, which then ends on a whole frame; false, with
    // error() set to `what` and the reason, when it could not be written.
    bool flush(const char* what);

    const VideoContainer container_;
    OutputFile& target_;
    FrameSize size_;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwsContext* convert_ = nullptr;  // none for bgr0, which is the picture's own layout
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVPacket* held_ = nullptr;  // MP4: the latest frame, written once the next one gives its duration
    std::int64_t framesWritten_ = 0;
    std::string error_;
};

}  // namespace quorvix
