// Shows a known picture through ImageWindow and the display backend, pumping its events as
// the transfer loop does, until the window is closed. Writes the picture as PNG first, so that
// the driver can compare what the clipboard and the screen show against it.
//   quorvix_gui_show_picture PICTURE.png
// Exit status: 0 once the window was closed, 1 on bad use, 3 when no window could be opened,
// 4 when nothing closed the window within a minute.
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/Console.h"
#include "display/Backends.h"
#include "display/HeadlessBackend.h"
#include "display/ImageWindow.h"
#include "display/Snapshot.h"

int main(int argc, char** argv) {
    using namespace quorvix;
    if (argc != 2) {
        std::fputs("usage: quorvix_gui_show_picture PICTURE.png\n", stderr);
        return 1;
    }
    Console console;
    Console errors(stderr);
    const std::unique_ptr<DisplayBackend> backend = openDisplayBackend({}, console, errors);
    if (dynamic_cast<HeadlessBackend*>(backend.get()) != nullptr) return 3;

    // A 2x horizontal stretch, as in the modes whose window is twice the picture's width.
    ImageWindow window(*backend, 3, "gui test", 192, 60);
    Picture picture(96, 60);
    for (std::int32_t y = 0; y < picture.height(); ++y)
        for (std::int32_t x = 0; x < picture.width(); ++x)
            picture.putPixel(x, y, (static_cast<std::uint32_t>(x * 255 / 95) << 16) |
                                       (static_cast<std::uint32_t>(y * 255 / 59) << 8) |
                                       static_cast<std::uint32_t>(((x / 8 + y / 8) % 2) * 200 + 20));
    window.begin(picture);
    std::string reason;
    if (!saveSnapshot(picture, argv[1], reason)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], reason.c_str());
        return 1;
    }
    console.write("window open\n");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        window.present(Presented{picture});
        if (backend->pump()) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fputs("quorvix_gui_show_picture: nothing closed the window\n", stderr);
    return 4;
}
