#include "app/EndSignals.h"

#include <unistd.h>

#include <atomic>
#include <iterator>

namespace quorvix {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};  // in the order of previous_

// What the handler shares with the program. A handler cannot be handed an object and may
// touch only lock-free atomics and async-signal-safe calls, so this is the program's one
// global; EndSignals installs the handler and is its only reader.
struct SignalState {
    std::atomic<int> first{0};       // the first signal's number
    std::atomic<int> writes{0};      // WholeWrite guards alive
    std::atomic<int> exitStatus{0};  // 128+N once a second signal came
};
static_assert(std::atomic<int>::is_always_lock_free);
SignalState signalState;

void onEndSignal(int number) {
    int none = 0;
    if (signalState.first.compare_exchange_strong(none, number)) return;  // the loop ends the run
    // The store comes before the count is read, and the guard's release before it reads the
    // status, so that one of the two always ends the program.
    signalState.exitStatus.store(128 + number);
    if (signalState.writes.load() == 0) _exit(128 + number);
}

}  // namespace

EndSignals::EndSignals() {
    signalState.first.store(0);
    signalState.exitStatus.store(0);
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, so that no read or write of the run fails with EINTR; every wait of the run
    // is bounded and looks at received() between its steps.
    action.sa_flags = SA_RESTART;
    static_assert(std::size(kSignals) == std::size(decltype(previous_){}));
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

EndSignals::~EndSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

int EndSignals::received() const { return signalState.first.load(); }

WholeWrite::WholeWrite() { signalState.writes.fetch_add(1); }

WholeWrite::~WholeWrite() {
    if (signalState.writes.fetch_sub(1) != 1) return;
    if (const int status = signalState.exitStatus.load(); status != 0) _exit(status);
}

}  // namespace quorvix
