#pragma once
// The requests from outside to end the program: SIGINT (the terminal's Ctrl-C), SIGTERM and
// SIGHUP end a run as Esc does, and the run then exits with status 128+N. A second one still
// lets the run close every file properly, but the closing may take only kClosingSeconds from
// then: a program still running after that ends at once (with 128+N of the second), or, while
// a buffer is being written (a WholeWrite is alive), as soon as that buffer is whole. Its files
// are readable even then: the recording ends on a whole buffer and the video already has its
// name.
#include <signal.h>

namespace quorvix {

class EndSignals {
public:
    static constexpr unsigned kClosingSeconds = 3;

    // Takes the three signals (and SIGALRM, the closing's bound) for the object's life (one
    // object at a time) and forgets any signal taken before.
    EndSignals();
    ~EndSignals();  // gives the signals back to the handlers found
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The number of the first signal taken, 0 while none.
    int received() const;

private:
    struct sigaction previous_[4];  // of SIGINT, SIGTERM, SIGHUP, SIGALRM
};

// While one is alive, on any thread, the end at once waits for it: the buffer being written is
// finished before the program ends.
class WholeWrite {
public:
    WholeWrite();
    ~WholeWrite();  // ends the program here when the closing's time ran out meanwhile
    WholeWrite(const WholeWrite&) = delete;
    WholeWrite& operator=(const WholeWrite&) = delete;
};

}  // namespace quorvix
