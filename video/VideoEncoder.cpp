#include "video/VideoEncoder.h"

#include "video/FfmpegLibraries.h"

namespace quorvix {

namespace {

// The libraries' functions; every use follows VideoEncoder::create's loading of them.
const FfmpegLibraries& ff() {
    std::string unused;
    return *ffmpegLibraries(unused);
}

// FFV1 slices and x264 threads: 25 frames a second at 1888 x 576. A ThreadSanitizer build
// encodes on the writer thread alone: FFmpeg 5.1's FFV1 slice threads clear one block of the
// encoder's own memory from two threads at once, a report wholly inside libavcodec, and
// without the library's threads every report left is about ours. FFV1's bytes do not change
// (its 12 slices are fixed, not the threads).
#ifdef QUORVIX_TSAN_BUILD
constexpr int kEncoderThreads = 1;
#else
constexpr int kEncoderThreads = 6;
#endif
constexpr int kIoBufferBytes = 1 << 16;
constexpr AVRational kFrameTime{1, 25};
constexpr AVRational kFrameRate{25, 1};

struct ContainerCodec {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixelFormat;
};

ContainerCodec containerCodec(VideoContainer container) {
    switch (container) {
    case VideoContainer::Mp4:
        return {"mp4", "libx264", AV_PIX_FMT_YUV420P};
    case VideoContainer::Yuv4Mpeg:
        // wrapped_avframe compresses nothing: its packets carry the frame itself, and the muxer
        // writes out the planes.
        return {"yuv4mpegpipe", "wrapped_avframe", AV_PIX_FMT_YUV444P};
    case VideoContainer::Matroska:
        break;
    }
    // 0RGB32 is the 32-bit word 0x00RRGGBB in memory order: the picture's own pixels.
    return {"matroska", "ffv1", AV_PIX_FMT_0RGB32};
}

AVDictionary* encoderOptions(VideoContainer container) {
    AVDictionary* options = nullptr;
    switch (container) {
    case VideoContainer::Matroska:
        ff().av_dict_set(&options, "level", "3", 0);
        ff().av_dict_set(&options, "slicecrc", "1", 0);
        ff().av_dict_set(&options, "slices", "12", 0);
        break;
    case VideoContainer::Mp4:
        ff().av_dict_set(&options, "preset", "veryfast", 0);
        ff().av_dict_set(&options, "crf", "20", 0);
        break;
    case VideoContainer::Yuv4Mpeg:
        break;
    }
    return options;
}

// MP4 in fragments, each frame's written as it comes (see flush()), with the header first: a
// file whose writer was killed plays to its last fragment. Matroska and YUV4MPEG2 read without
// their end as they are.
AVDictionary* muxerOptions(VideoContainer container) {
    AVDictionary* options = nullptr;
    if (container == VideoContainer::Mp4) {
        ff().av_dict_set(&options, "movflags", "frag_keyframe+delay_moov+default_base_moof", 0);
    }
    return options;
}

// libavformat 61 made the written bytes const.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const std::uint8_t*;
#else
using WrittenBytes = std::uint8_t*;
#endif

int writeBytes(void* opaque, WrittenBytes bytes, int count) {
    auto& target = *static_cast<OutputFile*>(opaque);
    return target.write({bytes, static_cast<std::size_t>(count)}) ? count : AVERROR(EIO);
}

std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence) {
    auto& target = *static_cast<OutputFile*>(opaque);
    if (whence == AVSEEK_SIZE) return target.size();
    const std::int64_t position = target.seek(offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff().av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

FrameSize encodedSize(VideoContainer container, std::int32_t width, std::int32_t height) {
    if (container != VideoContainer::Mp4) return {width, height};
    // Adding the lowest bit rounds an odd side up to the next even one: 1887 x 576 becomes 1888 x
    // 576.
    return {width + (width & 1), height + (height & 1)};
}

std::unique_ptr<VideoEncoder> VideoEncoder::create(VideoContainer container, std::int32_t width, std::int32_t height,
                                                   PixelAspect aspect, OutputFile& target, std::string& error) {
    if (ffmpegLibraries(error) == nullptr) return nullptr;
    // The libraries' own log lines would reach standard error past the console; their
    // failures come back as codes and are reported from those.
    ff().av_log_set_level(AV_LOG_QUIET);

    const ContainerCodec names = containerCodec(container);
    std::unique_ptr<VideoEncoder> video(new VideoEncoder(container, target));
    video->size_ = encodedSize(container, width, height);
    const AVCodec* encoder = ff().avcodec_find_encoder_by_name(names.encoder);
    if (!encoder) {
        error = std::string("the FFmpeg libraries here have no ") + names.encoder + " encoder";
        return nullptr;
    }
    if (ff().avformat_alloc_output_context2(&video->format_, nullptr, names.muxer, nullptr) < 0) {
        error = std::string("the FFmpeg libraries here have no ") + names.muxer + " muxer";
        return nullptr;
    }

    if (auto* buffer = static_cast<unsigned char*>(ff().av_malloc(kIoBufferBytes))) {
        video->io_ = ff().avio_alloc_context(buffer, kIoBufferBytes, 1, &target, nullptr, writeBytes,
                                        target.isStream() ? nullptr : seekBytes);
        if (!video->io_) ff().av_free(buffer);
    }
    AVCodecContext* codec = video->codec_ = ff().avcodec_alloc_context3(encoder);
    AVStream* stream = ff().avformat_new_stream(video->format_, nullptr);
    video->frame_ = ff().av_frame_alloc();
    video->packet_ = ff().av_packet_alloc();
    if (container == VideoContainer::Mp4) video->held_ = ff().av_packet_alloc();
    if (!video->io_ || !codec || !stream || !video->frame_ || !video->packet_ ||
        (container == VideoContainer::Mp4 && !video->held_)) {
        error = "out of memory";
        return nullptr;
    }
    video->format_->pb = video->io_;
    video->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Each frame goes out whole as soon as it is muxed (flush()), so a frame counted is a frame
    // in the file or the pipe.
    video->format_->flush_packets = 1;

    codec->width = video->size_.width;
    codec->height = video->size_.height;
    codec->pix_fmt = names.pixelFormat;
    codec->time_base = kFrameTime;
    codec->framerate = kFrameRate;
    codec->sample_aspect_ratio = AVRational{aspect.width, aspect.height};
    codec->field_order = AV_FIELD_PROGRESSIVE;
    codec->thread_count = kEncoderThreads;
    if (container == VideoContainer::Matroska) {
        codec->gop_size = 1;
        codec->colorspace = AVCOL_SPC_RGB;
    } else {
        codec->colorspace = AVCOL_SPC_BT470BG;
        codec->color_primaries = AVCOL_PRI_BT470BG;
        codec->color_range = AVCOL_RANGE_MPEG;
    }
    if (video->format_->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = encoderOptions(container);
    const int opened = ff().avcodec_open2(codec, encoder, &options);
    ff().av_dict_free(&options);
    if (opened < 0) {
        error = std::string("cannot open the ") + names.encoder + " encoder: " + errorText(opened);
        return nullptr;
    }
    if (const int copied = ff().avcodec_parameters_from_context(stream->codecpar, codec); copied < 0) {
        error = "cannot set up the stream: " + errorText(copied);
        return nullptr;
    }
    stream->time_base = kFrameTime;
    stream->avg_frame_rate = kFrameRate;
    stream->sample_aspect_ratio = codec->sample_aspect_ratio;

    AVFrame* frame = video->frame_;
    frame->format = names.pixelFormat;
    frame->width = video->size_.width;
    frame->height = video->size_.height;
    frame->sample_aspect_ratio = codec->sample_aspect_ratio;
    frame->colorspace = codec->colorspace;
    frame->color_primaries = codec->color_primaries;
    frame->color_range = codec->color_range;
    if (const int allocated = ff().av_frame_get_buffer(frame, 0); allocated < 0) {
        error = "out of memory";
        return nullptr;
    }
    if (names.pixelFormat != AV_PIX_FMT_0RGB32) {
        video->convert_ = ff().sws_getContext(video->size_.width, video->size_.height, AV_PIX_FMT_0RGB32,
                                         video->size_.width, video->size_.height, names.pixelFormat,
                                         SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr,
                                         nullptr);
        if (!video->convert_) {
            error = "cannot set up the colour conversion";
            return nullptr;
        }
        // BT.601 from full-range RGB to limited-range YUV, as the streams are tagged.
        const int* bt601 = ff().sws_getCoefficients(SWS_CS_ITU601);
        ff().sws_setColorspaceDetails(video->convert_, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
    }
    return video;
}

VideoEncoder::~VideoEncoder() {
    ff().sws_freeContext(convert_);
    ff().av_packet_free(&packet_);
    ff().av_packet_free(&held_);
    ff().av_frame_free(&frame_);
    ff().avcodec_free_context(&codec_);
    ff().avformat_free_context(format_);
    if (io_) {
        ff().av_freep(&io_->buffer);
        ff().avio_context_free(&io_);
    }
}

bool VideoEncoder::fail(const char* what, int code) {
    error_ = std::string(what) + ": " +
             (target_.failure() != OutputFailure::None ? target_.failureText() : errorText(code));
    return false;
}

bool VideoEncoder::writeHeader() {
    AVDictionary* options = muxerOptions(container_);
    const int written = ff().avformat_write_header(format_, &options);
    ff().av_dict_free(&options);
    if (written < 0) return fail("cannot write the header", written);
    ff().avio_flush(io_);
    return io_->error >= 0 || fail("cannot write the header", io_->error);
}

bool VideoEncoder::flush(const char* what) {
    // The muxer's own buffer (Matroska's cluster, MP4's fragment), then the byte buffer. MP4's
    // moov waits for the first frame, whose times its edit list needs: that first flush writes
    // the moov alone, and a second one the frame.
    const int flushes = container_ == VideoContainer::Mp4 && framesWritten_ == 0 ? 2 : 1;
    for (int i = 0; i < flushes; ++i) {
        if (const int flushed = ff().av_write_frame(format_, nullptr); flushed < 0) return fail(what, flushed);
    }
    ff().avio_flush(io_);
    if (io_->error < 0) return fail(what, io_->error);
    target_.markWhole();
    return true;
}

bool VideoEncoder::encode(std::span<const std::uint32_t> pixels, std::int64_t place) {
    // The encoder may still hold a reference to this buffer from an earlier picture. In that case
    // frame_ gets a buffer of its own, so the new pixels do not overwrite a picture still waiting
    // to be encoded.
    if (const int writable = ff().av_frame_make_writable(frame_); writable < 0) return fail("cannot encode", writable);
    const auto* source = reinterpret_cast<const std::uint8_t*>(pixels.data());
    // The rows of `pixels` are packed, 7552 bytes for 1888 pixels, while the frame's rows may be
    // padded to a longer linesize. Both strides are therefore passed on instead of copying one
    // block.
    const int sourceStride = size_.width * 4;
    if (convert_) {
        const std::uint8_t* const planes[1] = {source};
        const int strides[1] = {sourceStride};
        ff().sws_scale(convert_, planes, strides, 0, size_.height, frame_->data, frame_->linesize);
    } else {
        ff().av_image_copy_plane(frame_->data[0], frame_->linesize[0], source, sourceStride, sourceStride, size_.height);
    }
    frame_->pts = place;
    return send(frame_);
}

// The pixels in frame_ are left alone, so there is nothing to convert or make writable; only the
// time stamp differs.
bool VideoEncoder::repeatLast(std::int64_t place) {
    frame_->pts = place;
    return send(frame_);
}

bool VideoEncoder::send(const AVFrame* frame) {
    if (const int sent = ff().avcodec_send_frame(codec_, frame); sent < 0) return fail("cannot encode", sent);
    AVStream* stream = format_->streams[0];
    for (;;) {
        const int received = ff().avcodec_receive_packet(codec_, packet_);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received < 0) return fail("cannot encode", received);
        ff().av_packet_rescale_ts(packet_, codec_->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        if (!held_) {
            if (!write(packet_)) return false;
            continue;
        }
        // An MP4 fragment states each frame's duration, which the next frame's time gives.
        if (held_->data != nullptr) {
            held_->duration = packet_->dts - held_->dts;
            if (!write(held_)) return false;
        }
        ff().av_packet_move_ref(held_, packet_);
    }
}

bool VideoEncoder::write(AVPacket* packet) {
    if (const int written = ff().av_interleaved_write_frame(format_, packet); written < 0) {
        return fail("cannot write", written);
    }
    if (!flush("cannot write")) return false;
    ++framesWritten_;
    return true;
}

bool VideoEncoder::finish() {
    if (!send(nullptr)) return false;
    if (held_ && held_->data != nullptr) {
        held_->duration = ff().av_rescale_q(1, kFrameTime, format_->streams[0]->time_base);
        if (!write(held_)) return false;
    }
    const int written = ff().av_write_trailer(format_);
    return written >= 0 || fail("cannot finish", written);
}

}  // namespace quorvix
