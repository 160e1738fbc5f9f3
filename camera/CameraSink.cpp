#include "camera/CameraSink.h"

#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "camera/CameraFormat.h"
#include "camera/CameraFrames.h"
#include "camera/PipewireLibrary.h"

// PipeWire's interface calls (pw_core_add_listener, pw_loop_add_event, pw_loop_signal_event)
// are macros that expand to GNU statement expressions in the code that uses them.
#pragma GCC diagnostic ignored "-Wpedantic"

namespace quorvix {

namespace {

// How long the start waits for the daemon to take the node, and the end for the last frame.
constexpr std::int64_t kStartWaitNs = 5'000'000'000;
constexpr std::int64_t kLastFrameWaitNs = 1'000'000'000;
constexpr std::uint64_t kStreamSlotsPerSecond = 16384;
// The least time between two buffers: a buffer queued before the consumers' cycle for the one
// before has run replaces that one unseen. A run hands its frames over in bursts (two view
// passes can fall in one buffer scan, a millisecond apart): the second waits in CameraFrames.
constexpr std::int64_t kSendSpacingNs = 20'000'000;
// While no new frame comes (a stream without packets, a replay at its end) the current picture
// goes again this often: a consumer that joined in that time gets it (the first buffer after a
// link is made can go before the consumer runs), and consumers do not take the camera for dead.
constexpr std::int64_t kRepeatNs = 250'000'000;

std::int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

spa_video_format spaFormat(CameraPixelFormat format) {
    switch (format) {
    case CameraPixelFormat::Bgrx:
        return SPA_VIDEO_FORMAT_BGRx;
    case CameraPixelFormat::Rgbx:
        return SPA_VIDEO_FORMAT_RGBx;
    case CameraPixelFormat::Yuy2:
        return SPA_VIDEO_FORMAT_YUY2;
    }
    return SPA_VIDEO_FORMAT_UNKNOWN;
}

std::optional<CameraPixelFormat> cameraFormat(std::uint32_t format) {
    for (const CameraPixelFormat candidate : kCameraPixelFormats) {
        if (spaFormat(candidate) == format) return candidate;
    }
    return std::nullopt;
}

}  // namespace

struct CameraSink::Node {
    Node(const PipewireLibrary& library, const CameraSettings& cameraSettings, Console& console)
        : pw(library),
          settings(cameraSettings),
          errors(console),
          frames(static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height)) {}

    ~Node() {
        // The thread first: after the stop no callback runs, and the objects can go.
        if (loop != nullptr) pw.pw_thread_loop_stop(loop);
        if (stream != nullptr) pw.pw_stream_destroy(stream);
        if (core != nullptr) pw.pw_core_disconnect(core);
        if (context != nullptr) pw.pw_context_destroy(context);
        if (loop != nullptr) pw.pw_thread_loop_destroy(loop);
    }

    bool connect(std::string& error);
    // The number of the picture offered; nothing once the daemon has gone.
    std::optional<std::uint64_t> offer(std::span<const std::uint32_t> pixels, std::uint64_t streamSlot);
    void waitUntilHandled(std::uint64_t number);

    // PipeWire's thread, with the loop's lock held.
    void stateChanged(pw_stream_state state, const char* why);
    void formatChanged(const spa_pod* param);
    void coreError(std::uint32_t id, int res, const char* message);
    void sendNext();
    void repeatCurrent();
    void holdUntil(std::int64_t waitNs);  // the next send after this long
    // A picture counts as sent the first time it goes out. A new frame that cannot go counts as
    // dropped; a repeat of the current picture that cannot, as nothing.
    enum class Send { New, Repeat };
    void send(const CameraPicture& picture, Send kind);

    const PipewireLibrary& pw;
    const CameraSettings settings;
    Console& errors;
    CameraFrames frames;

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_source* wake = nullptr;
    spa_source* pace = nullptr;   // the send held back by kSendSpacingNs
    spa_source* still = nullptr;  // the repeat of the current picture after kRepeatNs
    spa_hook coreListener{};
    spa_hook streamListener{};

    // PipeWire's thread (and the start, under the loop's lock).
    pw_stream_state state = PW_STREAM_STATE_CONNECTING;
    std::string stateError;
    std::optional<CameraPixelFormat> format;
    std::optional<std::uint64_t> lastSeen;  // number of the newest picture taken
    std::optional<std::int64_t> ptsOrigin;  // graph time of stream slot `firstSlot`
    std::optional<std::int64_t> lastSendNs;
    std::optional<std::uint64_t> lastSent;  // number of the picture that went out last
    bool paceArmed = false;
    std::uint64_t firstSlot = 0;
    std::uint32_t nodeId = SPA_ID_INVALID;

    // Read by the run's thread.
    std::atomic<bool> gone{false};
    std::atomic<std::uint64_t> handled{0};  // pictures taken or passed over, by number + 1
    std::atomic<std::int64_t> sent{0};
    std::atomic<std::int64_t> dropped{0};
};

namespace {

using Node = CameraSink::Node;

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    static_cast<Node*>(data)->stateChanged(state, error);
}
void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Format) static_cast<Node*>(data)->formatChanged(param);
}
void onCoreError(void* data, std::uint32_t id, int, int res, const char* message) {
    static_cast<Node*>(data)->coreError(id, res, message);
}
void onWake(void* data, std::uint64_t) { static_cast<Node*>(data)->sendNext(); }
void onPace(void* data, std::uint64_t) {
    auto* node = static_cast<Node*>(data);
    node->paceArmed = false;
    node->sendNext();
}
void onStill(void* data, std::uint64_t) { static_cast<Node*>(data)->repeatCurrent(); }

const pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    return events;
}();

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = onCoreError;
    return events;
}();

// One fixed EnumFormat per pixel format, in the order offered. Built property by property:
// spa_format_video_raw_build of PipeWire 0.3.65 passes the pixel aspect by value where the
// builder reads a pointer.
std::vector<const spa_pod*> enumFormats(spa_pod_builder& builder, const CameraSettings& settings) {
    std::vector<const spa_pod*> params;
    const auto id = [&builder](std::uint32_t key, std::uint32_t value) {
        spa_pod_builder_prop(&builder, key, 0);
        spa_pod_builder_id(&builder, value);
    };
    const auto fraction = [&builder](std::uint32_t key, std::int32_t num, std::int32_t denom) {
        spa_pod_builder_prop(&builder, key, 0);
        spa_pod_builder_fraction(&builder, static_cast<std::uint32_t>(num), static_cast<std::uint32_t>(denom));
    };
    for (const CameraPixelFormat format : kCameraPixelFormats) {
        if (!cameraFormatFits(format, settings.width)) continue;
        spa_pod_frame frame{};
        spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
        id(SPA_FORMAT_mediaType, SPA_MEDIA_TYPE_video);
        id(SPA_FORMAT_mediaSubtype, SPA_MEDIA_SUBTYPE_raw);
        id(SPA_FORMAT_VIDEO_format, spaFormat(format));
        spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_size, 0);
        spa_pod_builder_rectangle(&builder, static_cast<std::uint32_t>(settings.width),
                                  static_cast<std::uint32_t>(settings.height));
        fraction(SPA_FORMAT_VIDEO_framerate, 25, 1);
        fraction(SPA_FORMAT_VIDEO_pixelAspectRatio, settings.aspect.width, settings.aspect.height);
        if (format == CameraPixelFormat::Yuy2) {
            id(SPA_FORMAT_VIDEO_colorRange, SPA_VIDEO_COLOR_RANGE_16_235);
            id(SPA_FORMAT_VIDEO_colorMatrix, SPA_VIDEO_COLOR_MATRIX_BT601);
        }
        params.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame)));
    }
    return params;
}

}  // namespace

bool CameraSink::Node::connect(std::string& error) {
    const std::string cannot = "quorvix: cannot publish the camera: ";
    loop = pw.pw_thread_loop_new("quorvix-camera", nullptr);
    if (loop == nullptr) {
        error = cannot + "no PipeWire loop (" + std::strerror(errno) + ")";
        return false;
    }
    context = pw.pw_context_new(pw.pw_thread_loop_get_loop(loop), nullptr, 0);
    if (context == nullptr) {
        error = cannot + "no PipeWire context (" + std::strerror(errno) + ")";
        return false;
    }
    core = pw.pw_context_connect(context, nullptr, 0);
    if (core == nullptr) {
        error = std::string("quorvix: no PipeWire daemon: cannot publish the camera (connecting to it: ") +
                std::strerror(errno) + ")";
        return false;
    }
    pw_core_add_listener(core, &coreListener, &kCoreEvents, this);

    // The name people pick the camera by is both the node's name and its description.
    pw_properties* properties = pw.pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
        PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, settings.name.c_str(), PW_KEY_NODE_DESCRIPTION,
        settings.name.c_str(), PW_KEY_NODE_NICK, settings.name.c_str(), nullptr);
    stream = pw.pw_stream_new(core, settings.name.c_str(), properties);
    if (stream == nullptr) {
        error = cannot + "no PipeWire stream (" + std::strerror(errno) + ")";
        return false;
    }
    pw.pw_stream_add_listener(stream, &streamListener, &kStreamEvents, this);
    wake = pw_loop_add_event(pw.pw_thread_loop_get_loop(loop), onWake, this);
    pace = pw_loop_add_timer(pw.pw_thread_loop_get_loop(loop), onPace, this);
    still = pw_loop_add_timer(pw.pw_thread_loop_get_loop(loop), onStill, this);

    std::uint8_t buffer[2048];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    std::vector<const spa_pod*> params = enumFormats(builder, settings);

    pw.pw_thread_loop_lock(loop);
    if (pw.pw_thread_loop_start(loop) < 0) {
        pw.pw_thread_loop_unlock(loop);
        error = cannot + "PipeWire's thread did not start";
        return false;
    }
    const int connected = pw.pw_stream_connect(
        stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params.data(),
        static_cast<std::uint32_t>(params.size()));
    timespec deadline{};
    pw.pw_thread_loop_get_time(loop, &deadline, kStartWaitNs);
    while (connected >= 0 && state == PW_STREAM_STATE_CONNECTING && !gone.load(std::memory_order_relaxed)) {
        if (pw.pw_thread_loop_timed_wait_full(loop, &deadline) != 0) break;
    }
    const pw_stream_state reached = state;
    const std::string why = stateError;
    nodeId = pw.pw_stream_get_node_id(stream);
    pw.pw_thread_loop_unlock(loop);

    if (connected < 0) {
        error = cannot + "the stream did not connect (" + std::strerror(-connected) + ")";
        return false;
    }
    if (gone.load(std::memory_order_relaxed)) {
        error = "quorvix: no PipeWire daemon: cannot publish the camera (the daemon closed the connection)";
        return false;
    }
    if (reached == PW_STREAM_STATE_CONNECTING) {
        error = cannot + "the PipeWire daemon did not take the node within 5 s";
        return false;
    }
    if (reached == PW_STREAM_STATE_ERROR || reached == PW_STREAM_STATE_UNCONNECTED) {
        error = cannot + "the PipeWire daemon refused the node (" + (why.empty() ? "no reason given" : why) + ")";
        return false;
    }
    return true;
}

std::optional<std::uint64_t> CameraSink::Node::offer(std::span<const std::uint32_t> pixels,
                                                     std::uint64_t streamSlot) {
    if (gone.load(std::memory_order_relaxed)) return std::nullopt;
    const std::uint64_t number = frames.publish(pixels, streamSlot);
    pw_loop_signal_event(pw.pw_thread_loop_get_loop(loop), wake);
    return number;
}

void CameraSink::Node::waitUntilHandled(std::uint64_t number) {
    pw.pw_thread_loop_lock(loop);
    timespec deadline{};
    pw.pw_thread_loop_get_time(loop, &deadline, kLastFrameWaitNs);
    while (handled.load(std::memory_order_relaxed) <= number && !gone.load(std::memory_order_relaxed)) {
        if (pw.pw_thread_loop_timed_wait_full(loop, &deadline) != 0) break;
    }
    pw.pw_thread_loop_unlock(loop);
}

void CameraSink::Node::stateChanged(pw_stream_state newState, const char* why) {
    const bool started = newState == PW_STREAM_STATE_STREAMING && state != PW_STREAM_STATE_STREAMING;
    state = newState;
    stateError = why != nullptr ? why : "";
    if (started) {
        // A consumer came: the current picture at once, not at the next frame. Frames passed
        // over before it came were no consumer's.
        const CameraPicture* newest = frames.takeNewest();
        const CameraPicture* picture = newest != nullptr ? newest : frames.current();
        if (picture != nullptr) {
            lastSeen = picture->number;
            send(*picture, newest != nullptr ? Send::New : Send::Repeat);
            handled.store(picture->number + 1, std::memory_order_relaxed);
        }
    }
    pw.pw_thread_loop_signal(loop, false);
}

void CameraSink::Node::formatChanged(const spa_pod* param) {
    format.reset();
    if (param == nullptr) return;  // the format was cleared: no consumer
    spa_video_info_raw info{};
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0) {
        return;
    }
    format = cameraFormat(info.format);
    if (!format || info.size.width != static_cast<std::uint32_t>(settings.width) ||
        info.size.height != static_cast<std::uint32_t>(settings.height)) {
        format.reset();
        return;
    }
    const auto stride = static_cast<std::int32_t>(cameraFrameStride(*format, settings.width));
    std::uint8_t buffer[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[2];
    spa_pod_frame frame{};
    spa_pod_frame choice{};
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_buffers, 0);
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_int(&builder, 4);  // preferred, least, most
    spa_pod_builder_int(&builder, 2);
    spa_pod_builder_int(&builder, 8);
    spa_pod_builder_pop(&builder, &choice);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_blocks, 0);
    spa_pod_builder_int(&builder, 1);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_size, 0);
    spa_pod_builder_int(&builder, stride * settings.height);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_stride, 0);
    spa_pod_builder_int(&builder, stride);
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame));
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta);
    spa_pod_builder_prop(&builder, SPA_PARAM_META_type, 0);
    spa_pod_builder_id(&builder, SPA_META_Header);
    spa_pod_builder_prop(&builder, SPA_PARAM_META_size, 0);
    spa_pod_builder_int(&builder, sizeof(spa_meta_header));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame));
    pw.pw_stream_update_params(stream, params, 2);
}

void CameraSink::Node::coreError(std::uint32_t id, int res, const char* message) {
    // -EPIPE on the core: the connection to the daemon is gone.
    if (id != PW_ID_CORE || res != -EPIPE || gone.exchange(true)) return;
    if (state != PW_STREAM_STATE_CONNECTING) {
        errors.write("quorvix: camera \"" + settings.name + "\": the PipeWire daemon went away (" +
                     (message != nullptr ? message : "connection closed") + "); the run goes on without it\n");
    }
    pw.pw_thread_loop_signal(loop, false);
}

void CameraSink::Node::sendNext() {
    const std::int64_t now = monotonicNs();
    if (state == PW_STREAM_STATE_STREAMING && lastSendNs && now - *lastSendNs < kSendSpacingNs) {
        holdUntil(*lastSendNs + kSendSpacingNs - now);
        return;
    }
    const CameraPicture* picture = frames.takeNext();
    if (picture == nullptr) return;
    const bool watched = state == PW_STREAM_STATE_STREAMING && !gone.load(std::memory_order_relaxed);
    if (watched) {
        // The pictures the run published since the last one taken were replaced unseen.
        if (lastSeen && picture->number > *lastSeen + 1) {
            dropped.fetch_add(static_cast<std::int64_t>(picture->number - *lastSeen - 1), std::memory_order_relaxed);
        }
        send(*picture, Send::New);
    }
    lastSeen = picture->number;
    handled.store(picture->number + 1, std::memory_order_relaxed);
    if (frames.waiting()) holdUntil(watched ? kSendSpacingNs : 0);
    pw.pw_thread_loop_signal(loop, false);
}

void CameraSink::Node::holdUntil(std::int64_t waitNs) {
    if (paceArmed) return;
    // A zero time would disarm the timer.
    timespec when{0, static_cast<long>(std::max<std::int64_t>(waitNs, 1))};
    pw_loop_update_timer(pw.pw_thread_loop_get_loop(loop), pace, &when, nullptr, false);
    paceArmed = true;
}

void CameraSink::Node::repeatCurrent() {
    const CameraPicture* picture = frames.current();
    if (state != PW_STREAM_STATE_STREAMING || gone.load(std::memory_order_relaxed) || picture == nullptr ||
        frames.waiting()) {
        return;
    }
    send(*picture, Send::Repeat);
}

void CameraSink::Node::send(const CameraPicture& picture, Send kind) {
    // Whatever comes of it, the current picture goes again if nothing newer follows.
    timespec repeat{0, static_cast<long>(kRepeatNs)};
    pw_loop_update_timer(pw.pw_thread_loop_get_loop(loop), still, &repeat, nullptr, false);
    const auto lost = [this, kind] {
        if (kind == Send::New) dropped.fetch_add(1, std::memory_order_relaxed);
    };
    pw_buffer* buffer = format ? pw.pw_stream_dequeue_buffer(stream) : nullptr;
    if (buffer == nullptr) {
        // Every buffer is still with the consumers: this frame is theirs to miss.
        lost();
        return;
    }
    spa_data& data = buffer->buffer->datas[0];
    const std::size_t stride = cameraFrameStride(*format, settings.width);
    const std::size_t size = stride * static_cast<std::size_t>(settings.height);
    if (data.data == nullptr || data.maxsize < size) {
        // Buffers the daemon made too small carry nothing; the consumer gets an empty chunk.
        data.chunk->size = 0;
        pw.pw_stream_queue_buffer(stream, buffer);
        lost();
        return;
    }
    convertToCameraFrame(picture.pixels, settings.width, settings.height, *format,
                         std::span(static_cast<std::uint8_t*>(data.data), data.maxsize), stride);
    data.chunk->offset = 0;
    data.chunk->size = static_cast<std::uint32_t>(size);
    data.chunk->stride = static_cast<std::int32_t>(stride);
    data.chunk->flags = 0;
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(buffer->buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
        // The frame's stream time on the graph's clock: from the first frame sent, as far
        // apart as the stream has them.
        if (!ptsOrigin) {
            ptsOrigin = monotonicNs();
            firstSlot = picture.streamSlot;
        }
        const std::uint64_t slots = picture.streamSlot >= firstSlot ? picture.streamSlot - firstSlot : 0;
        const auto since = static_cast<std::int64_t>(slots / kStreamSlotsPerSecond * 1'000'000'000 +
                                                     slots % kStreamSlotsPerSecond * 1'000'000'000 /
                                                         kStreamSlotsPerSecond);
        header->flags = 0;
        header->offset = 0;
        header->pts = *ptsOrigin + since;
        header->dts_offset = 0;
        header->seq = picture.number;  // a gap: frames this consumer missed; the same: a repeat
    }
    pw.pw_stream_queue_buffer(stream, buffer);
    lastSendNs = monotonicNs();
    if (lastSent != picture.number) sent.fetch_add(1, std::memory_order_relaxed);
    lastSent = picture.number;
}

CameraSink::CameraSink(std::unique_ptr<Node> node) : node_(std::move(node)), nodeId_(node_->nodeId) {}

CameraSink::~CameraSink() = default;

std::unique_ptr<CameraSink> CameraSink::create(const CameraSettings& settings, Console& errors, std::string& error) {
    if (settings.width <= 0 || settings.height <= 0 || settings.aspect.width <= 0 || settings.aspect.height <= 0) {
        error = "quorvix: cannot publish the camera: no picture size or pixel aspect";
        return nullptr;
    }
    std::string why;
    const PipewireLibrary* library = pipewireLibrary(why);
    if (library == nullptr) {
        error = "quorvix: cannot publish the camera: PipeWire is not installed: " + why;
        return nullptr;
    }
    auto node = std::make_unique<Node>(*library, settings, errors);
    if (!node->connect(error)) return nullptr;
    return std::unique_ptr<CameraSink>(new CameraSink(std::move(node)));
}

void CameraSink::present(const Presented& presented) {
    if (!node_ || !presented.frame || presented.picture.width() != node_->settings.width ||
        presented.picture.height() != node_->settings.height) {
        return;
    }
    node_->offer(presented.picture.pixels(), presented.streamSlot);
}

bool CameraSink::finish(const Picture* last, std::uint64_t streamSlot) {
    if (!node_) return true;
    if (last != nullptr && last->width() == node_->settings.width && last->height() == node_->settings.height) {
        if (const std::optional<std::uint64_t> number = node_->offer(last->pixels(), streamSlot)) {
            node_->waitUntilHandled(*number);
        }
    }
    final_ = counts();
    const std::string name = node_->settings.name;
    Console& errors = node_->errors;
    node_.reset();  // the node leaves the daemon's graph
    errors.print("quorvix: camera \"%s\": %lld frames sent, %lld dropped\n", name.c_str(),
                 static_cast<long long>(final_.sent), static_cast<long long>(final_.dropped));
    return true;
}

CameraCounts CameraSink::counts() const {
    if (!node_) return final_;
    return {node_->sent.load(std::memory_order_relaxed), node_->dropped.load(std::memory_order_relaxed)};
}

}  // namespace quorvix
