// Any bytes as a stream file, replayed through the program's own path: the command line,
// the replay link's checks, the transfer loop, the renderer of the mode the header names.
// The file lives in memory (memfd), so a run costs no disk I/O.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/QuorvixRun.h"
#include "capture/StreamFile.h"
#include "fuzz/FuzzConsole.h"

namespace {

// The mode the header's settings block names, so that the replay is not refused for its
// sample format; a file without a readable header runs mode 0 (and is refused).
std::int32_t recordedMode(std::span<const std::uint8_t> file) {
    std::string error;
    const auto info = quorvix::checkStreamHeader(file.first(std::min(file.size(), quorvix::kStreamHeaderBytes)),
                                                 file.size(), error);
    return info ? info->settings.mode : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const int fd = memfd_create("replay", 0);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    const std::vector<std::string> args{std::to_string(recordedMode(file)),
                                        "--replay=/proc/self/fd/" + std::to_string(fd), "--unpaced", "--headless",
                                        "--deterministic"};
    quorvix::Console& console = quorvix::fuzz::nullConsole();
    quorvix::quorvixMain(args, console, console);
    close(fd);
    return 0;
}
