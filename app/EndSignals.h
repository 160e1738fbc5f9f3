#pragma once
// The requests from outside to end the program: SIGINT (the terminal's Ctrl-C), SIGTERM and
// SIGHUP end a run as Esc does, and the run then exits with status 128+N. A second one ends
// the program at once, or, while a buffer is being written (a WholeWrite is alive), as soon
// as that buffer is whole.
#include <signal.h>

namespace quorvix {

class EndSignals {
public:
    // Takes the three signals for the object's life (one object at a time) and forgets any
    // signal taken before.
    EndSignals();
    ~EndSignals();  // gives the signals back to the handlers found
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The number of the first signal taken, 0 while none.
    int received() const;

private:
    struct sigaction previous_[3];  // of SIGINT, SIGTERM, SIGHUP
};

// While one is alive, on any thread, a second signal waits for it to end: the buffer being
// written is finished before the program ends.
class WholeWrite {
public:
    WholeWrite();
    ~WholeWrite();  // ends the program here when a second signal came meanwhile
    WholeWrite(const WholeWrite&) = delete;
    WholeWrite& operator=(const WholeWrite&) = delete;
};

}  // namespace quorvix
