#pragma once
// What the tests of the lock and the event share: the spin each case gives the primitive
// (none: it sleeps at once), and a bound on a run that a lost wake-up would never end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>

namespace quorvix::test {

struct SpinCase {
    const char* name;
    std::chrono::nanoseconds spin;
};
inline void PrintTo(const SpinCase& c, std::ostream* out) { *out << c.name; }
inline std::string spinCaseName(const testing::TestParamInfo<SpinCase>& info) { return info.param.name; }

// Runs `body` on a thread and waits a generous time for it. A wait that never returns (a
// lost wake-up) can be released by nothing, so the test process ends with a message instead
// of hanging.
template <class Body>
void mustReturn(Body body, std::chrono::seconds within = std::chrono::seconds(10)) {
    std::future<void> done = std::async(std::launch::async, body);
    if (done.wait_for(within) == std::future_status::ready) return done.get();
    std::fprintf(stderr, "a run did not end within %lld s: a lost wake-up\n", static_cast<long long>(within.count()));
    std::abort();
}

}  // namespace quorvix::test
