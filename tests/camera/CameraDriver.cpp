// Feeds the camera as a run does, for the tests of the camera on its own: pictures presented at
// 25 a second of stream time (paced to the wall clock unless --unpaced), each frame followed by
// a present that is not a frame (which the camera must not send), and at the end a last
// picture that no present showed, as the end of a run in modes 0 to 5 has.
//
//   quorvix_camera_driver [--name=NAME] [--frames=N] [--width=W --height=H] [--unpaced]
//                         [--pause-after=K --pause-seconds=S]
//
// Picture k (cameraTestPicture) is frame k, for k < N; the non-frame presents show picture
// 200 + k % 50 and the last picture is N. With --pause-after the run stops presenting after
// frame K for S seconds, as a stream without packets does. Exit status: 2 when the camera
// cannot be published (its line on standard error), else 0.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "base/Console.h"
#include "camera/CameraSink.h"
#include "tests/camera/CameraTestPictures.h"

int main(int argc, char** argv) {
    using namespace std::chrono;
    quorvix::CameraSettings settings{quorvix::kDefaultCameraName, 472, 573, {64, 39}};
    int frames = 50;
    int pauseAfter = -1;
    double pauseSeconds = 0.0;
    bool paced = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&](std::string_view prefix) { return std::string(arg.substr(prefix.size())); };
        if (arg.starts_with("--name=")) settings.name = value("--name=");
        else if (arg.starts_with("--frames=")) frames = std::stoi(value("--frames="));
        else if (arg.starts_with("--width=")) settings.width = std::stoi(value("--width="));
        else if (arg.starts_with("--height=")) settings.height = std::stoi(value("--height="));
        else if (arg.starts_with("--pause-after=")) pauseAfter = std::stoi(value("--pause-after="));
        else if (arg.starts_with("--pause-seconds=")) pauseSeconds = std::stod(value("--pause-seconds="));
        else if (arg == "--unpaced") paced = false;
        else {
            std::fprintf(stderr, "driver: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    quorvix::Console errors(stderr);
    std::string error;
    const auto camera = quorvix::CameraSink::create(settings, errors, error);
    if (!camera) {
        errors.write(error + "\n");
        return 2;
    }
    errors.print("quorvix: camera \"%s\" published (PipeWire node %u)\n", settings.name.c_str(), camera->nodeId());
    const auto slotOf = [](int k) { return static_cast<std::uint64_t>(k) * 16384u / 25u; };
    auto due = steady_clock::now();
    for (int k = 0; k < frames; ++k) {
        if (paced) std::this_thread::sleep_until(due);
        due += milliseconds(40);
        const quorvix::Picture frame = quorvix::test::cameraTestPicture(settings.width, settings.height, k);
        camera->present({frame, slotOf(k), true});
        const quorvix::Picture between = quorvix::test::cameraTestPicture(settings.width, settings.height, 200 + k % 50);
        camera->present({between, slotOf(k) + 300, false});
        if (k == pauseAfter) {
            std::this_thread::sleep_for(duration<double>(pauseSeconds));
            due = steady_clock::now();
        }
    }
    const quorvix::Picture last = quorvix::test::cameraTestPicture(settings.width, settings.height, frames);
    return camera->finish(&last, slotOf(frames)) ? 0 : 2;
}
