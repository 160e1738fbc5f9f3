#pragma once
// Runs a program (normally the quorvix executable) and collects what it printed.
#include <sys/types.h>

#include <string>
#include <vector>

namespace quorvix::test {

struct ProgramResult {
    int exitStatus = -1;  // -1 when it did not exit normally (signal, time-out)
    std::string out;
    std::string err;
};

// A program started in the background, standard input closed, so that a test can act while
// it runs (send it a signal, plug a device in). Killed when the object goes unfinished.
class RunningProgram {
public:
    // `env` entries ("NAME=value") are added to the environment.
    RunningProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Collects its output until `text` is on standard output or standard error; false when the
    // program ended or timeoutSeconds passed first.
    bool waitForOutput(const std::string& text, double timeoutSeconds);
    void signal(int number) const;
    // Waits for the end (killed after timeoutSeconds: status -1) and gives what it printed.
    ProgramResult finish(double timeoutSeconds);

private:
    // Reads what is there within `waitMs`; false once both pipes are closed.
    bool collect(int waitMs);

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};  // its standard output and standard error
    ProgramResult result_;
};

// Runs `program` with `args`, standard input closed, killed after timeoutSeconds.
// `env` entries ("NAME=value") are added to the environment.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         double timeoutSeconds = 120.0, const std::vector<std::string>& env = {});
// The quorvix executable of this build.
std::string quorvixExe();
ProgramResult runQuorvix(const std::vector<std::string>& args, double timeoutSeconds = 120.0,
                         const std::vector<std::string>& env = {});

// The folder of recorded test streams; fails the calling test when it is missing.
std::string vectorsDir();
// A fresh, empty folder for the calling test's files.
std::string scratchDir();

}  // namespace quorvix::test
