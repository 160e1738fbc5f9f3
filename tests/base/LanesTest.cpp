// Each compilation of the lane helpers (the plain one for its single lanes and its twins of
// two, AVX2's four lanes, AVX-512's eight and four) against their scalar definitions, bit for
// bit, on the values where the compilations part ways: outside the 32-bit range, NaN, signed
// zeros, infinities; and the gathers and selects that each compilation forms its own way.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "base/LanePath.h"
#include "tests/base/LaneChecks.h"

namespace quorvix::test {

LaneResults plainOneLane(const LaneInputs& in) { return laneResultsOn<Lanes<1>>(in); }
LaneResults plainTwinFourLanes(const LaneInputs& in) { return laneResultsOn<TwinLanes<4>>(in); }

namespace {

LaneInputs laneInputs() {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    LaneInputs in{};
    in.values = {1.5,  -1.5,  0.0,  -0.0,   2147483647.75, -2147483648.75, 2147483648.0, -2147483649.0,
                 nan,  -nan,  inf,  -inf,   1e300,         255.5,          -3e-310,      300.25};
    for (int i = 0; i < kLaneValues; ++i) in.indices[i] = (i * 37 + 11) % 64;
    for (int i = 0; i < 64; ++i) {
        in.table[i] = 0.5 * i + 1.0 / 3.0;
        in.pairs[i] = {1.25 * i, -0.75 * i - 0.125};
    }
    return in;
}

// What each lane must give, from the scalar steps the helpers stand for.
LaneResults scalarResults(const LaneInputs& in) {
    LaneResults want{};
    for (int i = 0; i < kLaneValues; ++i) {
        const double v = in.values[i];
        const std::int32_t index = in.indices[i];
        want.truncOrMin[i] = v > -2147483649.0 && v < 2147483648.0 ? static_cast<std::int32_t>(v) : INT32_MIN;
        want.absolute[i] = std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & ~(std::uint64_t{1} << 63));
        want.gathered[i] = in.table[index];
        want.pairFirst[i] = in.pairs[index][0];
        want.pairSecond[i] = in.pairs[index][1];
        want.selected[i] = v > 0.0 ? v : -1.0;
        want.reselected[i] = want.selected[i];
        want.selectedInts[i] = v > 0.0 ? index : -7;
        want.converted[i] = index;
        // x86's max(a, b) and min(a, b) are a > b ? a : b and a < b ? a : b: the second
        // operand where either is NaN or both are zeros.
        const double atLeast = v > 0.0 ? v : 0.0;
        want.limited[i] = atLeast < 255.0 ? atLeast : 255.0;
    }
    return want;
}

template <class T>
void expectSameBits(const std::array<T, kLaneValues>& got, const std::array<T, kLaneValues>& want, const char* what,
                    const LaneInputs& in) {
    for (int i = 0; i < kLaneValues; ++i) {
        if constexpr (sizeof(T) == 8) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(want[i]))
                << what << " of lane " << i << " (value " << in.values[i] << "): " << got[i] << ", not " << want[i];
        } else {
            EXPECT_EQ(got[i], want[i]) << what << " of lane " << i << " (value " << in.values[i] << ")";
        }
    }
}

struct Compilation {
    const char* name;
    LanePath path;
    LaneResults (*run)(const LaneInputs&);
    bool x86Lanes;  // the compilation names x86's own instructions for them (max and min)
};
void PrintTo(const Compilation& c, std::ostream* out) { *out << c.name; }

class LaneCompilation : public testing::TestWithParam<Compilation> {};

TEST_P(LaneCompilation, GivesTheScalarResultsBitForBit) {
    const Compilation c = GetParam();
    if (!lanePathRuns(c.path)) GTEST_SKIP() << "this processor does not run that compilation";
    const LaneInputs in = laneInputs();
    const LaneResults got = c.run(in);
    const LaneResults want = scalarResults(in);
    expectSameBits(got.truncOrMin, want.truncOrMin, "truncOrMin", in);
    expectSameBits(got.absolute, want.absolute, "absolute", in);
    expectSameBits(got.gathered, want.gathered, "gather", in);
    expectSameBits(got.pairFirst, want.pairFirst, "gatherPairs' first", in);
    expectSameBits(got.pairSecond, want.pairSecond, "gatherPairs' second", in);
    expectSameBits(got.selected, want.selected, "select", in);
    expectSameBits(got.reselected, want.reselected, "select on the widened integer mask", in);
    expectSameBits(got.selectedInts, want.selectedInts, "selectInt on the integer mask", in);
    expectSameBits(got.converted, want.converted, "toDouble", in);
    if (c.x86Lanes) expectSameBits(got.limited, want.limited, "atMost(atLeast)", in);
}

const Compilation kCompilations[] = {
    {"PlainOne", LanePath::Plain, &plainOneLane, false},
    {"PlainTwinFour", LanePath::Plain, &plainTwinFourLanes, false},
#if defined(QUORVIX_AVX2_PATH)
    {"Avx2Four", LanePath::Avx2, &avx2FourLanes, true},
    {"Avx512Eight", LanePath::Avx512, &avx512EightLanes, true},
    {"Avx512Four", LanePath::Avx512, &avx512FourLanes, true},
#endif
};

INSTANTIATE_TEST_SUITE_P(Compilations, LaneCompilation, testing::ValuesIn(kCompilations),
                         [](const testing::TestParamInfo<Compilation>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix::test
