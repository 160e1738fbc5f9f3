// Entry point: hands the command line to one run of the program.
#include <csignal>
#include <string>
#include <vector>

#include "app/QuorvixRun.h"
#include "base/Console.h"

int main(int argc, char** argv) {
    // Standard output closed early (the console piped into head): the write fails with EPIPE
    // and the run goes on, instead of the signal ending it with the recording cut and no
    // snapshot. A failed console write is not a capture failure.
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit (or a quota) reached: the write fails with EFBIG and the output ends as
    // on a full disk (whole buffers, the video closed, the snapshot written, status 2), instead
    // of the signal ending the program mid-buffer.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    quorvix::Console out(stdout);
    quorvix::Console errors(stderr);
    return quorvix::quorvixMain(args, out, errors);
}
