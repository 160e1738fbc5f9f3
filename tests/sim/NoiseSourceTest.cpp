// The device's random source: its normals against the normal distribution, including the
// rare draws beyond the ziggurat's base layer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/NoiseSource.h"

namespace quorvix {
namespace {

// Using erfc keeps precision in the far lower tail, where 1 + erf would cancel: at z = -4 the
// result is about 3.2e-5.
double normalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

TEST(NoiseSource, GaussianFollowsTheNormalDistribution) {
    NoiseSource noise(7);
    constexpr int kDraws = 2'000'000;
    const std::vector<double> edges = {-4.0, -3.442619855899, -3.0, -2.0, -1.0, -0.5, 0.0, 0.3, 1.0, 1.5, 2.5, 3.442619855899, 4.0};
    std::vector<int> below(edges.size(), 0);
    double sum = 0.0, squares = 0.0, fourth = 0.0;
    for (int i = 0; i < kDraws; ++i) {
        const double z = noise.gaussian();
        ASSERT_TRUE(std::isfinite(z));
        sum += z;
        squares += z * z;
        fourth += z * z * z * z;
        // Counts are cumulative, so each estimates the distribution function directly: a draw of
        // 0.2 adds to the edges from 0.3 up.
        for (std::size_t k = 0; k < edges.size(); ++k) below[k] += z < edges[k];
    }
    // The moment tolerances are near six standard errors: for the mean, 1 / sqrt(2000000) is about
    // 0.0007.
    EXPECT_NEAR(sum / kDraws, 0.0, 0.004);
    EXPECT_NEAR(squares / kDraws, 1.0, 0.006);
    EXPECT_NEAR(fourth / kDraws, 3.0, 0.04);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const double p = normalCdf(edges[k]);
        // Binomial standard error of the counted share, so the bound tightens in the tails, where
        // only about 63 draws fall below -4.
        const double sigma = std::sqrt(p * (1.0 - p) / kDraws);
        EXPECT_NEAR(static_cast<double>(below[k]) / kDraws, p, 5.0 * sigma + 1e-6) << "below " << edges[k];
    }
}

TEST(NoiseSource, SameSeedSameSequenceOtherSeedAnother) {
    NoiseSource a(3), b(3), c(4);
    int differ = 0;
    for (int i = 0; i < 1000; ++i) {
        const double x = a.gaussian();
        EXPECT_EQ(x, b.gaussian());
        differ += x != c.gaussian();
        // Interleaving both kinds of draw shows that equal seeds stay in step across them.
        EXPECT_EQ(a.uniform(), b.uniform());
    }
    EXPECT_GT(differ, 990);
}

}  // namespace
}  // namespace quorvix
