#pragma once
// Runs a program (normally the quorvix executable) and collects what it printed.
#include <string>
#include <vector>

namespace quorvix::test {

struct ProgramResult {
    int exitStatus = -1;  // -1 when it did not exit normally (signal, time-out)
    std::string out;
    std::string err;
};

// Runs `program` with `args`, standard input closed, killed after timeoutSeconds.
// `env` entries ("NAME=value") are added to the environment.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         double timeoutSeconds = 120.0, const std::vector<std::string>& env = {});
// The quorvix executable of this build.
ProgramResult runQuorvix(const std::vector<std::string>& args, double timeoutSeconds = 120.0,
                         const std::vector<std::string>& env = {});

// The folder of recorded test streams; fails the calling test when it is missing.
std::string vectorsDir();
// A fresh, empty folder for the calling test's files.
std::string scratchDir();

}  // namespace quorvix::test
