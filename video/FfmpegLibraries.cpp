#include "video/FfmpegLibraries.h"

#include <dlfcn.h>

#include <array>

namespace quorvix {

namespace {

// Each function with the library it comes from, as the build found them (sonames).
const char* libraryOf(const char* name) {
    const std::string_view n(name);
    if (n.starts_with("avformat_") || n.starts_with("avio_") || n == "av_interleaved_write_frame" ||
        n == "av_write_frame" || n == "av_write_trailer") {
        return QUORVIX_LIBAVFORMAT;
    }
    if (n.starts_with("avcodec_") || n.starts_with("av_packet_")) return QUORVIX_LIBAVCODEC;
    if (n.starts_with("sws_")) return QUORVIX_LIBSWSCALE;
    return QUORVIX_LIBAVUTIL;
}

struct Loaded {
    FfmpegLibraries functions;
    std::string error;  // empty: every function was found
};

Loaded load() {
    Loaded loaded;
    // The libraries stay open to the end of the process; RTLD_NOW finds a missing symbol here.
    const auto find = [&loaded](const char* name, auto& entry) {
        if (!loaded.error.empty()) return;
        void* library = dlopen(libraryOf(name), RTLD_NOW | RTLD_LOCAL);
        void* symbol = library != nullptr ? dlsym(library, name) : nullptr;
        if (symbol == nullptr) {
            const char* why = dlerror();
            loaded.error = std::string("cannot load the FFmpeg libraries (") + (why != nullptr ? why : name) + ")";
            return;
        }
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(symbol);
    };
#define QUORVIX_FFMPEG_FIND(name) find(#name, loaded.functions.name);
    QUORVIX_FFMPEG_FUNCTIONS(QUORVIX_FFMPEG_FIND)
#undef QUORVIX_FFMPEG_FIND
    return loaded;
}

}  // namespace

const FfmpegLibraries* ffmpegLibraries(std::string& error) {
    static const Loaded loaded = load();
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace quorvix
