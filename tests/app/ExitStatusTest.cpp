#include <gtest/gtest.h>

#include <vector>

#include "app/ExitStatus.h"

namespace quorvix::test {
namespace {

struct PrecedenceCase {
    std::vector<int> noted;
    int status;
};

class Precedence : public ::testing::TestWithParam<PrecedenceCase> {};

// Whatever order they come in: a signal, then a capture failure, then a bad file, then 0.
TEST_P(Precedence, TheFirstOf128PlusNThen1Then2Then0Wins) {
    ExitStatus status;
    for (const int noted : GetParam().noted) status.note(noted);
    EXPECT_EQ(status.value(), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Statuses, Precedence,
                         ::testing::Values(PrecedenceCase{{}, 0}, PrecedenceCase{{0, 0}, 0}, PrecedenceCase{{2, 0}, 2},
                                           PrecedenceCase{{0, 2}, 2}, PrecedenceCase{{2, 1}, 1},
                                           PrecedenceCase{{1, 2}, 1}, PrecedenceCase{{1, 130}, 130},
                                           PrecedenceCase{{143, 1, 2}, 143}, PrecedenceCase{{2, 129, 0}, 129}));

}  // namespace
}  // namespace quorvix::test
