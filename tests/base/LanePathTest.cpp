// The choice of the vector code's compilation, and the processor test behind it against the
// processor's features as the system lists them.
#include "base/LanePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "base/TargetRegion.h"

namespace quorvix {
namespace {

TEST(LanePath, ThePlainPathAlwaysRunsAndTheWiderOnesOnlyWhereBuiltAndPresent) {
    EXPECT_TRUE(lanePathRuns(LanePath::Plain));
    if (!avx2PathBuilt()) {
        EXPECT_FALSE(lanePathRuns(LanePath::Avx2));
    }
    if (!avx512PathBuilt()) {
        EXPECT_FALSE(lanePathRuns(LanePath::Avx512));
    }
    // A processor with AVX-512 has AVX2.
    if (lanePathRuns(LanePath::Avx512)) {
        EXPECT_TRUE(lanePathRuns(LanePath::Avx2));
    }
}

TEST(LanePath, TheEnvironmentForcesThePlainPathAndOtherwiseTheWidestRuns) {
    const LanePath best = lanePathRuns(LanePath::Avx512) ? LanePath::Avx512
                          : lanePathRuns(LanePath::Avx2) ? LanePath::Avx2
                                                          : LanePath::Plain;
    struct Case {
        const char* value;
        LanePath path;
    };
    for (const Case c : {Case{nullptr, best}, Case{"", best}, Case{"0", best}, Case{"1", LanePath::Plain},
                         Case{"yes", LanePath::Plain}}) {
        EXPECT_EQ(lanePathFor(c.value), c.path) << "QUORVIX_PLAIN_PATH=" << (c.value ? c.value : "(unset)");
    }
    EXPECT_EQ(chosenLanePath(), lanePathFor(std::getenv("QUORVIX_PLAIN_PATH")));
}

// The flags of the first processor in /proc/cpuinfo: the features the system has and saves.
std::set<std::string> listedFeatures() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string flag; words >> flag;) flags.insert(flag);
        return flags;
    }
    return {};
}

bool everyFeatureListed(std::string_view features, const std::set<std::string>& listed) {
    for (;;) {
        const std::size_t comma = features.find(',');
        if (listed.count(std::string(features.substr(0, comma))) == 0) return false;
        if (comma == std::string_view::npos) return true;
        features.remove_prefix(comma + 1);
    }
}

// Each wider path runs exactly where the system lists every instruction set its compilation
// is built for: the run-time test asks for the sets of the compile-time target.
TEST(LanePath, AWiderPathRunsWhereTheSystemListsEveryFeatureOfItsTarget) {
    if (!avx2PathBuilt()) GTEST_SKIP() << "a build without the AVX2 and AVX-512 compilations";
    const std::set<std::string> listed = listedFeatures();
    ASSERT_FALSE(listed.empty()) << "no flags in /proc/cpuinfo";
    EXPECT_EQ(lanePathRuns(LanePath::Avx2), everyFeatureListed(QUORVIX_AVX2_FEATURES, listed));
    EXPECT_EQ(lanePathRuns(LanePath::Avx512), everyFeatureListed(QUORVIX_AVX512_FEATURES, listed));
}

}  // namespace
}  // namespace quorvix
