#include "display/DisplayProbe.h"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace quorvix {

namespace {
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool x11ServerReachable() {
    if (environment("DISPLAY").empty()) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

bool waylandSocketExists() {
    const std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    const std::string path = name.front() == '/' ? name : environment("XDG_RUNTIME_DIR") + "/" + name;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool platformUsable(std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find(':'));  // "xcb:option=..." carries options
    if (name == "xcb") return x11ServerReachable();
    if (name.starts_with("wayland")) return waylandSocketExists();
    return true;
}
}  // namespace

bool displayAvailable() {
    const std::string platforms = environment("QT_QPA_PLATFORM");
    if (platforms.empty()) return x11ServerReachable() || waylandSocketExists();
    std::string_view rest = platforms;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        if (!entry.empty() && platformUsable(entry)) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace quorvix
