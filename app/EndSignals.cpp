#include "app/EndSignals.h"

#include <unistd.h>

#include <atomic>
#include <iterator>

namespace quorvix {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGALRM};  // in the order of previous_

// What the handlers share with the program. A handler cannot be handed an object and may
// touch only lock-free atomics and async-signal-safe calls, so this is the program's one
// global; EndSignals installs the handlers and is its only reader.
struct SignalState {
    std::atomic<int> first{0};         // the first signal's number
    std::atomic<int> writes{0};        // WholeWrite guards alive
    std::atomic<int> exitStatus{0};    // 128+N once a second signal came
    std::atomic<bool> endNow{false};   // the closing's time ran out
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
SignalState signalState;

// The store comes before the count is read, and a guard's release before it reads the flag,
// so that one of the two always ends the program.
void endNowUnlessWriting() {
    signalState.endNow.store(true);
    if (signalState.writes.load() == 0) _exit(signalState.exitStatus.load());
}

void onEndSignal(int number) {
    if (number == SIGALRM) {
        if (signalState.exitStatus.load() != 0) endNowUnlessWriting();
        return;
    }
    int none = 0;
    if (signalState.first.compare_exchange_strong(none, number)) return;  // the loop ends the run
    int unset = 0;
    if (!signalState.exitStatus.compare_exchange_strong(unset, 128 + number)) return;  // the bound runs already
    static constexpr char kLine[] = "quorvix: closing the files; the program ends within 3 s\n";
    static_assert(EndSignals::kClosingSeconds == 3, "the line names the bound");
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    ::alarm(EndSignals::kClosingSeconds);
}

}  // namespace

EndSignals::EndSignals() {
    signalState.first.store(0);
    signalState.exitStatus.store(0);
    signalState.endNow.store(false);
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
    ::alarm(0);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

int EndSignals::received() const { return signalState.first.load(); }

WholeWrite::WholeWrite() { signalState.writes.fetch_add(1); }

WholeWrite::~WholeWrite() {
    if (signalState.writes.fetch_sub(1) != 1) return;
    if (signalState.endNow.load()) _exit(signalState.exitStatus.load());
}

}  // namespace quorvix
