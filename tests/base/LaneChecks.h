#pragma once
// The lane helpers of base/Lanes.h on fixed inputs, run by each compilation of them (plain,
// AVX2, AVX-512) for the lane types that compilation's colour solve uses; LanesTest.cpp holds
// the scalar results they must give. The AVX2 and AVX-512 files include this header inside
// their target region and every other header before it, as the solve's own files do.
#include <array>
#include <cstdint>
#include <cstring>

#include "base/Lanes.h"

namespace quorvix::test {

inline constexpr int kLaneValues = 16;

struct LaneInputs {
    std::array<double, kLaneValues> values;         // the conversions' edge cases
    std::array<std::int32_t, kLaneValues> indices;  // into the tables
    std::array<double, 64> table;
    std::array<std::array<double, 2>, 64> pairs;
};

struct LaneResults {
    std::array<std::int32_t, kLaneValues> truncOrMin;
    std::array<double, kLaneValues> absolute;
    std::array<double, kLaneValues> gathered;
    std::array<double, kLaneValues> pairFirst;
    std::array<double, kLaneValues> pairSecond;
    std::array<double, kLaneValues> selected;             // v > 0 ? v : -1
    std::array<double, kLaneValues> reselected;           // the same through the integer mask and back
    std::array<std::int32_t, kLaneValues> selectedInts;   // v > 0 ? index : -7
    std::array<double, kLaneValues> converted;            // the indices as doubles
    std::array<double, kLaneValues> limited;              // x86's lanes only: max(v, 0), then min(., 255)
};

// One per lane type of each compilation (the AVX ones exist where they are built).
LaneResults plainOneLane(const LaneInputs& in);
LaneResults plainTwinFourLanes(const LaneInputs& in);
LaneResults avx2FourLanes(const LaneInputs& in);
LaneResults avx512EightLanes(const LaneInputs& in);
LaneResults avx512FourLanes(const LaneInputs& in);

namespace {

template <class L>
LaneResults laneResultsOn(const LaneInputs& in) {
    LaneResults out{};
    for (int first = 0; first < kLaneValues; first += L::count) {
        const auto put = [first](auto& to, const auto& lanes) { std::memcpy(to.data() + first, &lanes, sizeof lanes); };
        typename L::F64 v;
        std::memcpy(&v, in.values.data() + first, sizeof v);
        const typename L::I32 index = loadInts<L>(in.indices.data() + first);
        put(out.truncOrMin, truncOrMin<L>(v));
        put(out.absolute, absolute<L>(v));
        put(out.gathered, gather<L>(in.table.data(), index));
        const LanePair<L> pair = gatherPairs<L>(in.pairs.data(), index);
        put(out.pairFirst, pair.first);
        put(out.pairSecond, pair.second);
        const typename L::Mask positive = v > 0.0;
        put(out.selected, select<L>(positive, v, splat<L>(-1.0)));
        put(out.reselected, select<L>(widenMask<L>(intMask<L>(positive)), v, splat<L>(-1.0)));
        put(out.selectedInts, selectInt<L>(intMask<L>(positive), index, splatInt<L>(-7)));
        put(out.converted, toDouble<L>(index));
        if constexpr (kX86Lanes<L>) put(out.limited, atMost<L>(atLeast<L>(v, 0.0), 255.0));
    }
    return out;
}

}  // namespace
}  // namespace quorvix::test
