// What a camera that cannot be published does: without libpipewire (a library that is not
// there, and the machine's own hidden by a mount namespace) and without a daemon, one line and
// status 2 before any frame; the program itself still runs every other mode without the
// library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "camera/PipewireLibrary.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

long lines(const std::string& text) { return static_cast<long>(std::count(text.begin(), text.end(), '\n')); }

TEST(PipewireLibrary, ALibraryThatIsNotThereIsAReason) {
    PipewireLibrary library;
    std::string error;
    EXPECT_FALSE(loadPipewireLibrary("libquorvix-no-such-pipewire.so.0", library, error));
    EXPECT_NE(error.find("cannot load libquorvix-no-such-pipewire.so.0"), std::string::npos) << error;
    EXPECT_EQ(library.pw_init, nullptr);
}

TEST(PipewireLibrary, TheInstalledOneHasEveryFunction) {
    PipewireLibrary library;
    std::string error;
    ASSERT_TRUE(loadPipewireLibrary("libpipewire-0.3.so.0", library, error)) << error;
#define QUORVIX_EXPECT_FOUND(name) EXPECT_NE(library.name, nullptr) << #name;
    QUORVIX_PIPEWIRE_FUNCTIONS(QUORVIX_EXPECT_FOUND)
#undef QUORVIX_EXPECT_FOUND
}

// A private runtime folder where no daemon listens.
TEST(CameraStart, WithoutADaemonIsOneLineAndStatus2) {
    const ProgramResult run =
        runProgram("/usr/bin/env", {"-u", "PIPEWIRE_REMOTE", "-u", "PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR=" + scratchDir(),
                                    QUORVIX_CAMERA_DRIVER},
                   30);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(lines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("quorvix: no PipeWire daemon: cannot publish the camera (", 0), 0u) << run.err;
}

// The machine's libpipewire made unreadable in a mount namespace of the test's own: the loader
// finds the file, as on a machine where the package is broken, and cannot load it. Needs root
// (CI and ./test run as root).
ProgramResult withoutLibpipewire(const std::string& command) {
    const std::string library = "/usr/lib/" QUORVIX_MULTIARCH "/libpipewire-0.3.so.0";
    return runProgram("/usr/bin/unshare",
                      {"--mount", "sh", "-c", "mount --bind /dev/null " + library + " && exec " + command}, 60);
}

TEST(CameraStart, WithoutLibpipewireIsOneLineAndStatus2AndEveryOtherModeRuns) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
    const ProgramResult camera = withoutLibpipewire(QUORVIX_CAMERA_DRIVER);
    EXPECT_EQ(camera.exitStatus, 2);
    EXPECT_EQ(lines(camera.err), 1) << camera.err;
    EXPECT_EQ(camera.err.rfind("quorvix: cannot publish the camera: PipeWire is not installed: cannot load "
                               "libpipewire-0.3.so.0 (",
                               0),
              0u)
        << camera.err;
    const std::string snapshot = scratchDir() + "/m6.png";
    const ProgramResult run =
        withoutLibpipewire(quorvixExe() + " 6 --sim --unpaced --headless --duration=1 --snapshot=" + snapshot);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(snapshot));
    const ProgramResult asked = withoutLibpipewire(quorvixExe() + " 6 --sim --headless --duration=1 --camera");
    EXPECT_EQ(asked.exitStatus, 2);
    EXPECT_EQ(lines(asked.err), 1) << asked.err;
    EXPECT_NE(asked.err.find("PipeWire is not installed"), std::string::npos) << asked.err;
}

}  // namespace
}  // namespace quorvix::test
