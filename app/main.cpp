// Entry point: hands the command line to one run of the program.
#include <string>
#include <vector>

#include "app/QuorvixRun.h"
#include "base/Console.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    quorvix::Console out(stdout);
    quorvix::Console errors(stderr);
    return quorvix::quorvixMain(args, out, errors);
}
