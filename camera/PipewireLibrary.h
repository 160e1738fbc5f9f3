#pragma once
// libpipewire-0.3, opened when a run first publishes a camera rather than linked, as the FFmpeg
// libraries are: a machine without PipeWire runs every other mode, and a run that asks for the
// camera there gets one line instead of a loader's refusal to start. Each entry is the
// library's own function, found by name; the SPA parts (POD building, the loop's methods) are
// inline in the headers and come with them.
#include <pipewire/pipewire.h>

#include <string>

namespace quorvix {

struct PipewireLibrary {
#define QUORVIX_PIPEWIRE_FUNCTIONS(X)                                                                         \
    X(pw_init) X(pw_thread_loop_new) X(pw_thread_loop_destroy) X(pw_thread_loop_start) X(pw_thread_loop_stop) \
    X(pw_thread_loop_lock) X(pw_thread_loop_unlock) X(pw_thread_loop_get_loop) X(pw_thread_loop_signal)       \
    X(pw_thread_loop_get_time) X(pw_thread_loop_timed_wait_full) X(pw_context_new) X(pw_context_destroy)      \
    X(pw_context_connect) X(pw_core_disconnect) X(pw_properties_new) X(pw_stream_new) X(pw_stream_destroy)    \
    X(pw_stream_add_listener) X(pw_stream_connect) X(pw_stream_update_params) X(pw_stream_dequeue_buffer)     \
    X(pw_stream_queue_buffer) X(pw_stream_get_node_id)
#define QUORVIX_PIPEWIRE_ENTRY(name) decltype(&::name) name = nullptr;
    QUORVIX_PIPEWIRE_FUNCTIONS(QUORVIX_PIPEWIRE_ENTRY)
#undef QUORVIX_PIPEWIRE_ENTRY
};

// The library of `soname` opened and its functions found, pw_init called; false, with `error`
// set to the reason, when that failed. The library stays open to the end of the process.
bool loadPipewireLibrary(const char* soname, PipewireLibrary& library, std::string& error);

// The installed library, loaded at the first call (from any thread); nothing, with `error`
// set to the reason, when it is not there.
const PipewireLibrary* pipewireLibrary(std::string& error);

}  // namespace quorvix
