#pragma once
// The FFmpeg libraries, opened when a run first makes a video rather than linked: linked,
// they and the hundred libraries they pull in are loaded and relocated at every start of the
// program (bench_run_video's programStart measures it), for a feature most runs do not use.
// Each entry is the library's own function, found by name.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace quorvix {

struct FfmpegLibraries {
#define QUORVIX_FFMPEG_FUNCTIONS(X)                                                                             \
    X(av_dict_set) X(av_dict_free) X(av_free) X(av_freep) X(av_malloc) X(av_strerror) X(av_log_set_level)        \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_image_copy_plane)   \
    X(avcodec_find_encoder_by_name) X(avcodec_alloc_context3) X(avcodec_open2) X(avcodec_free_context)           \
    X(avcodec_parameters_from_context) X(avcodec_send_frame) X(avcodec_receive_packet) X(av_packet_alloc)        \
    X(av_packet_free) X(av_packet_move_ref) X(av_packet_rescale_ts) X(av_rescale_q) X(avformat_alloc_output_context2) X(avformat_new_stream)           \
    X(avformat_write_header) X(avformat_free_context) X(av_interleaved_write_frame) X(av_write_frame) X(av_write_trailer)          \
    X(avio_alloc_context) X(avio_context_free) X(avio_flush) X(sws_getContext) X(sws_getCoefficients) X(sws_setColorspaceDetails)  \
    X(sws_scale) X(sws_freeContext)
#define QUORVIX_FFMPEG_ENTRY(name) decltype(&::name) name = nullptr;
    QUORVIX_FFMPEG_FUNCTIONS(QUORVIX_FFMPEG_ENTRY)
#undef QUORVIX_FFMPEG_ENTRY
};

// The libraries, opened and their functions found at the first call (from any thread);
// nothing, with `error` set to the reason, when that failed.
const FfmpegLibraries* ffmpegLibraries(std::string& error);

}  // namespace quorvix
