/*
 * Settles in the constructor whether a usable platform exists, by testing the environment's
 * choices in order until one passes. The X test opens at most one lasting connection, kept in x11_
 * until the destructor; the Wayland test only looks at the socket file.
 */
#include "display/DisplayProbe.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace quorvix {

namespace {
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool waylandSocketExists() {
    const std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    // An absolute name is used as it is; wayland-0 is looked up inside the runtime directory.
    const std::string path = name.front() == '/' ? name : environment("XDG_RUNTIME_DIR") + "/" + name;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}
}  // namespace

bool DisplayProbe::x11ServerReachable() {
    // A list may name xcb twice; the connection already held answers again.
    if (x11_ != nullptr) return true;
    if (environment("DISPLAY").empty()) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        // xcb_connect returns an object even on failure, and it still has to be released.
        xcb_disconnect(connection);
        return false;
    }
    x11_ = connection;
    return true;
}

bool DisplayProbe::platformUsable(std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find(':'));  // "xcb:option=..." carries options
    if (name == "xcb") return x11ServerReachable();
    if (name.starts_with("wayland")) return waylandSocketExists();
    return true;
}

DisplayProbe::DisplayProbe() {
    const std::string platforms = environment("QT_QPA_PLATFORM");
    if (platforms.empty()) {
        available_ = x11ServerReachable() || waylandSocketExists();
        return;
    }
    std::string_view rest = platforms;
    while (!rest.empty() && !available_) {
        const std::size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        available_ = !entry.empty() && platformUsable(entry);
        // The last entry has no separator; npos + 1 would wrap to 0, remove nothing and loop
        // forever on an unusable entry.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
}

DisplayProbe::~DisplayProbe() {
    if (x11_ != nullptr) xcb_disconnect(x11_);
}

}  // namespace quorvix
