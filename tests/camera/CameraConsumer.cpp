// A PipeWire video consumer for the camera's tests, written as any client of libpipewire is:
// it asks for a node by name in one raw format, and writes what it receives.
//
//   quorvix_camera_consumer --target=NAME --format=BGRx|RGBx|YUY2 [--frames=N] [--seconds=S]
//                           [--save=FILE] [--stop-reading-after=N]
//
// It ends after N frames, after S seconds (default 20), or when the producer has gone after it
// streamed. Every frame received is a line on standard output: "frame SEQ PTS SIZE", the pts
// in nanoseconds; with --save the frames go to FILE as records (readCameraRecords). With
// --stop-reading-after it stops taking buffers after N frames, as a program that hangs does,
// and stays connected to the end. The last line is "format F WxH P:Q" then "frames N".
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/camera/CameraRecords.h"

namespace {

// One instance lives in main and its address is the data pointer of every callback. The stream is
// connected without the real-time process flag, so the callbacks and the timer run on the main
// loop's thread and the fields need no lock.
struct Consumer {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    // All zero until onParamChanged parses the negotiated format; the records and the closing line
    // take their sizes from it.
    spa_video_info_raw format{};
    std::FILE* save = nullptr;
    // Negative means no limit; the same holds for stopReadingAfter.
    long framesWanted = -1;
    long stopReadingAfter = -1;
    long frames = 0;
    // Set at the first streaming state and never cleared, so that a later pause can be told from
    // the one before streaming.
    bool streamed = false;
};

void onProcess(void* data) {
    auto& c = *static_cast<Consumer*>(data);
    // Leaving before the dequeue keeps the buffers unread in the stream. With a limit of 5 the
    // calls that find frames at 0 to 4 take a buffer, and later ones return here, so the count
    // stays at 5.
    if (c.stopReadingAfter >= 0 && c.frames >= c.stopReadingAfter) return;  // hung: takes nothing
    pw_buffer* buffer = pw_stream_dequeue_buffer(c.stream);
    if (buffer == nullptr) return;
    const spa_data& d = buffer->buffer->datas[0];
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(buffer->buffer, SPA_META_Header, sizeof(spa_meta_header)));
    quorvix::test::CameraRecord record;
    // Without a header the sequence number is 0 and the time -1.
    record.seq = header != nullptr ? header->seq : 0;
    record.pts = header != nullptr ? header->pts : -1;
    record.width = static_cast<std::int32_t>(c.format.size.width);
    record.height = static_cast<std::int32_t>(c.format.size.height);
    record.stride = d.chunk->stride;
    // The offset is clamped first so that the unsigned maxsize - offset cannot wrap. With maxsize
    // 1000, offset 200 and size 900 give 800 bytes; offset 1200 becomes 1000 and leaves 0.
    const std::uint32_t offset = d.chunk->offset < d.maxsize ? d.chunk->offset : d.maxsize;
    const std::uint32_t size = d.chunk->size < d.maxsize - offset ? d.chunk->size : d.maxsize - offset;
    std::printf("frame %llu %lld %u\n", static_cast<unsigned long long>(record.seq),
                static_cast<long long>(record.pts), size);
    // Standard output into a pipe is block buffered; the flush lets a reader see each frame as it
    // arrives.
    std::fflush(stdout);
    if (c.save != nullptr && d.data != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(d.data) + offset;
        record.bytes.assign(bytes, bytes + size);
        quorvix::test::writeCameraRecord(c.save, record);
    }
    // Goes back only after the bytes are written out, because the producer may then refill it. A
    // buffer kept here would be lost to the stream's pool.
    pw_stream_queue_buffer(c.stream, buffer);
    ++c.frames;
    if (c.framesWanted >= 0 && c.frames >= c.framesWanted) pw_main_loop_quit(c.loop);
}

// A null param means the format was cleared; returning then keeps the last one for main's closing
// line.
void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto& c = *static_cast<Consumer*>(data);
    if (param == nullptr || id != SPA_PARAM_Format) return;
    spa_format_video_raw_parse(param, &c.format);
    // The header carries each frame's time and sequence number.
    std::uint8_t buffer[256];
    // The pod is built inside this stack array, so params is valid only until the function
    // returns.
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))))};
    pw_stream_update_params(c.stream, params, 1);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto& c = *static_cast<Consumer*>(data);
    std::fprintf(stderr, "consumer: stream %s%s%s\n", pw_stream_state_as_string(state), error ? ": " : "",
                 error ? error : "");
    // A stream passes through paused on its way to streaming, so paused counts as the end only
    // once this is set.
    if (state == PW_STREAM_STATE_STREAMING) c.streamed = true;
    // The producer went: its node is gone and the link with it.
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED ||
        (c.streamed && state == PW_STREAM_STATE_PAUSED)) {
        pw_main_loop_quit(c.loop);
    }
}

void onTimeout(void* data, std::uint64_t) { pw_main_loop_quit(static_cast<Consumer*>(data)->loop); }

std::uint32_t formatId(std::string_view name) {
    if (name == "BGRx") return SPA_VIDEO_FORMAT_BGRx;
    if (name == "RGBx") return SPA_VIDEO_FORMAT_RGBx;
    if (name == "YUY2") return SPA_VIDEO_FORMAT_YUY2;
    return SPA_VIDEO_FORMAT_UNKNOWN;
}

}  // namespace

int main(int argc, char** argv) {
    std::string target;
    std::uint32_t wanted = SPA_VIDEO_FORMAT_BGRx;
    double seconds = 20.0;
    Consumer c;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Valid only after starts_with matched the same prefix. It returns a string because fopen
        // needs a terminated name.
        const auto value = [&](std::string_view prefix) { return std::string(arg.substr(prefix.size())); };
        if (arg.starts_with("--target=")) target = value("--target=");
        else if (arg.starts_with("--format=")) wanted = formatId(value("--format="));
        else if (arg.starts_with("--frames=")) c.framesWanted = std::stol(value("--frames="));
        else if (arg.starts_with("--seconds=")) seconds = std::stod(value("--seconds="));
        else if (arg.starts_with("--stop-reading-after=")) c.stopReadingAfter = std::stol(value("--stop-reading-after="));
        else if (arg.starts_with("--save=")) c.save = std::fopen(value("--save=").c_str(), "wb");
        else {
            std::fprintf(stderr, "consumer: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (wanted == SPA_VIDEO_FORMAT_UNKNOWN || target.empty()) {
        std::fprintf(stderr, "consumer: needs --target and a known --format\n");
        return 2;
    }
    pw_init(&argc, &argv);
    c.loop = pw_main_loop_new(nullptr);
    pw_loop* loop = pw_main_loop_get_loop(c.loop);
    spa_source* timer = pw_loop_add_timer(loop, onTimeout, &c);
    // Splits whole seconds from the rest: 2.5 becomes 2 s and 500000000 ns.
    timespec timeout{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
    // A null interval makes it fire once, and false makes the time relative to now. Armed before
    // the connect, it also bounds the wait for a target that never appears.
    pw_loop_update_timer(loop, timer, &timeout, nullptr, false);

    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.process = onProcess;
    c.stream = pw_stream_new_simple(loop, "quorvix-test-consumer",
                                    pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                      PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_TARGET_OBJECT,
                                                      target.c_str(), nullptr),
                                    &events, &c);
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // Only the pixel format is set; the size and rate left at zero are not put in the pod, so the
    // producer decides them.
    spa_video_info_raw filter{};
    filter.format = static_cast<spa_video_format>(wanted);
    const spa_pod* params[1] = {spa_format_video_raw_build(&builder, SPA_PARAM_EnumFormat, &filter)};
    // MAP_BUFFERS is what gives onProcess a readable datas[0].data; AUTOCONNECT asks for the link
    // to the target to be made.
    if (pw_stream_connect(c.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                          params, 1) < 0) {
        std::fprintf(stderr, "consumer: cannot connect\n");
        return 1;
    }
    // Blocks until the frame limit, a state change or the timer quits the loop.
    pw_main_loop_run(c.loop);
    // If no format was ever negotiated this prints "other 0x0 0:0".
    std::printf("format %s %ux%u %u:%u\n", c.format.format == SPA_VIDEO_FORMAT_BGRx ? "BGRx"
                                           : c.format.format == SPA_VIDEO_FORMAT_RGBx ? "RGBx"
                                           : c.format.format == SPA_VIDEO_FORMAT_YUY2 ? "YUY2"
                                                                                     : "other",
                c.format.size.width, c.format.size.height, c.format.pixel_aspect_ratio.num,
                c.format.pixel_aspect_ratio.denom);
    std::printf("frames %ld\n", c.frames);
    if (c.save != nullptr) std::fclose(c.save);
    // The stream works on the loop, and its callbacks use c.loop, so the loop is destroyed last.
    pw_stream_destroy(c.stream);
    pw_main_loop_destroy(c.loop);
    return 0;
}
