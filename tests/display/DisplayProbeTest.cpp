/*
 * Checks when DisplayProbe reports a usable display, by shaping the process environment and
 * constructing a new probe for each expectation. The fixture clears the four variables before a
 * case and restores them after it, so cases start alike whatever session runs them. X11 is checked
 * through a display number that nobody answers, Wayland through a real socket file that appears
 * halfway through the case.
 */
#include "display/DisplayProbe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvix {
namespace {

// Sets the display variables for one case and puts the old values back afterwards.
class DisplayEnvironment : public ::testing::Test {
protected:
    static constexpr const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};

    void SetUp() override {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, distinct from one set to an empty string, so
            // TearDown can remove the first and restore the second.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) setenv(names[i], saved_[i]->c_str(), 1);
            else unsetenv(names[i]);
        }
    }
    static void set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

private:
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(DisplayEnvironment, NothingSetMeansNoDisplay) { EXPECT_FALSE(DisplayProbe().available()); }

TEST_F(DisplayEnvironment, PlatformsWithoutAServerAreTaken) {
    for (const char* platform : {"offscreen", "minimal", "xcb;offscreen", "wayland;minimal"}) {
        set("QT_QPA_PLATFORM", platform);
        EXPECT_TRUE(DisplayProbe().available()) << platform;
    }
}

TEST_F(DisplayEnvironment, X11NeedsAServerThatAnswers) {
    set("QT_QPA_PLATFORM", "xcb");
    EXPECT_FALSE(DisplayProbe().available()) << "DISPLAY unset";
    set("DISPLAY", ":4711");  // no server there
    EXPECT_FALSE(DisplayProbe().available());
    // With no platform named, the probe falls back on DISPLAY, and a server that does not answer
    // still counts as none.
    unsetenv("QT_QPA_PLATFORM");
    EXPECT_FALSE(DisplayProbe().available());
}

TEST_F(DisplayEnvironment, WaylandNeedsItsSocket) {
    const auto dir = std::filesystem::temp_directory_path() / ("quorvix-probe-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    set("XDG_RUNTIME_DIR", dir.string());
    set("WAYLAND_DISPLAY", "wayland-test");
    set("QT_QPA_PLATFORM", "wayland");
    EXPECT_FALSE(DisplayProbe().available()) << "no socket yet";

    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir / "wayland-test").string();
    // Strictly less leaves room for the terminating zero, which the zero-initialised address
    // already supplies.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    // bind creates the socket file; there is no listen, so the probe has to accept a socket that
    // takes no connections yet.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(DisplayProbe().available());
    unsetenv("QT_QPA_PLATFORM");
    EXPECT_TRUE(DisplayProbe().available());
    set("WAYLAND_DISPLAY", path);  // an absolute path is taken as it is
    // Without a runtime folder the socket can be found solely because its name is absolute.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(DisplayProbe().available());
    close(fd);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvix
