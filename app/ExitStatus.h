#pragma once
// The exit status of a run, from what ended it and what failed on the way.
namespace quorvix {

inline constexpr int kExitDone = 0;           // the user, --duration or the end of a replay ended it
inline constexpr int kExitCaptureFailed = 1;  // no grabber, cannot open, a failed read, no line store
inline constexpr int kExitBadUsage = 2;       // bad usage, a file that cannot be read or written
inline constexpr int kExitSignalBase = 128;   // 128+N: ended by signal N

// Gathers the statuses that apply; the first of 128+N, 1, 2, 0 wins.
class ExitStatus {
public:
    void note(int status) {
        if (rank(status) > rank(status_)) status_ = status;
    }
    int value() const { return status_; }

private:
    static int rank(int status) {
        if (status >= kExitSignalBase) return 3;
        if (status == kExitCaptureFailed) return 2;
        if (status == kExitBadUsage) return 1;
        return 0;
    }

    int status_ = kExitDone;
};

}  // namespace quorvix
