// The adaptive live picture on the virtual grabber, in this process (tour/LiveRun: the grabber's
// link, the transfer loop, the line decoder and the renderer, wired as a run wires them): its
// pictures against the scene at the moment each is shown, by region, for both sampling
// patterns; the still card and how soon it is reached; noise and timebase errors; false motion
// on the still card; and a faint moving object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/BallComparison.h"
#include "sim/CardComparison.h"
#include "sim/Scene.h"
#include "tour/LiveRun.h"

namespace quorvix::test {
namespace {

SimOptions sim(const std::string& text) { return *parseSimOptions("=" + text); }

struct Figures {
    std::optional<BallScore> score;
};

// The pictures of `seconds` of stream from `from` on, scored by region (ages up to `lags` x 10 ms).
Figures ballFigures(std::int32_t mode, bool adaptive, const std::string& text, double seconds, double from, int lags) {
    LiveRunSettings settings{mode, sim(text), seconds, true, adaptive, std::nullopt};
    Figures figures;
    EXPECT_TRUE(runLive(settings, [&](const ShownPicture& shown) {
        if (shown.seconds < from) return;
        if (!figures.score) figures.score.emplace(shown.width, shown.height, lags);
        figures.score->add(shown.pixels, shown.seconds);
    }));
    return figures;
}

struct PatternCase {
    std::int32_t mode;
    double still;      // at least, dB
    double moving;
    double uncoveredAfter;  // at least, of the background uncovered `after` seconds ago or more
    double after;
};

class AdaptiveBall : public ::testing::TestWithParam<PatternCase> {};

TEST_P(AdaptiveBall, StillAndMovingPartsAgainstTheSceneAtTheMomentShown) {
    const PatternCase c = GetParam();
    const Figures adaptive = ballFigures(c.mode, true, "ball", 3.0, 1.0, 6);
    const BallScore& score = *adaptive.score;
    std::printf("mode %d adaptive: still %.2f moving %.2f uncovered %.2f (after %.2f s %.2f), best age %.0f ms\n", c.mode,
                score.still.psnr(), score.moving.psnr(), score.uncovered.psnr(), c.after, score.uncoveredAfter(c.after).psnr(),
                1000 * score.bestLag());
    EXPECT_GE(score.still.psnr(), c.still);
    EXPECT_GE(score.moving.psnr(), c.moving);
    EXPECT_GE(score.uncoveredAfter(c.after).psnr(), c.uncoveredAfter);
    // What the moving part shows is from the newest fields: it matches the scene best within a
    // field or two of the moment shown.
    EXPECT_LE(score.bestLag(), 0.04);
    // And with mode 6's pattern, at the age that suits each best, it is no worse than mode 6's.
    if (c.mode != 6) return;
    const Figures mode6 = ballFigures(6, false, "ball", 3.0, 1.0, 20);
    const BallScore& six = *mode6.score;
    EXPECT_GE(score.movingAtLag[static_cast<std::size_t>(std::lround(score.bestLag() / kBallLagStep))].psnr(),
              six.movingAtLag[static_cast<std::size_t>(std::lround(six.bestLag() / kBallLagStep))].psnr());
}

INSTANTIATE_TEST_SUITE_P(Patterns, AdaptiveBall,
                         ::testing::Values(PatternCase{6, 25.0, 14.0, 19.3, 0.48}, PatternCase{3, 28.0, 14.0, 26.0, 0.64}),
                         [](const ::testing::TestParamInfo<PatternCase>& info) { return "Mode" + std::to_string(info.param.mode); });

struct CardCase {
    std::int32_t mode;
    std::int32_t fieldsNeeded;  // the picture after this many fields of stream reaches...
    double card;               // ... this, against the box-averaged card
};

// The still card's pictures, field by field of their presents, and the false motion.
struct CardRun {
    std::vector<std::pair<std::int32_t, double>> psnrs;  // field of the present, PSNR
    MotionCounts motion;                                 // from `countFrom` on
};

CardRun cardRun(std::int32_t mode, const std::string& text, double seconds, double countFrom = 1.0) {
    CardRun run;
    const RgbImage card = makeTestCard();
    EXPECT_TRUE(runLive(LiveRunSettings{mode, sim(text), seconds, true, true, std::nullopt}, [&](const ShownPicture& shown) {
        run.psnrs.push_back({shown.fieldNumber, psnrAgainstScene(card, shown.pixels, shown.width, shown.height)});
        if (shown.seconds >= countFrom) run.motion.add(shown);
    }));
    return run;
}

class AdaptiveCard : public ::testing::TestWithParam<CardCase> {};

TEST_P(AdaptiveCard, ReachedSoonAndHeldWithNoiseAndTimebaseErrors) {
    const CardCase c = GetParam();
    const CardRun clean = cardRun(c.mode, "card", 1.5);
    // The first picture that holds that many fields (presents come at odd fields, each with
    // the fields before it).
    const auto first = std::find_if(clean.psnrs.begin(), clean.psnrs.end(),
                                    [&](const auto& p) { return p.first >= c.fieldsNeeded; });
    ASSERT_NE(first, clean.psnrs.end());
    std::printf("mode %d adaptive: card %.2f dB at field %d, %.2f at the end\n", c.mode, first->second, first->first,
                clean.psnrs.back().second);
    EXPECT_GE(first->second, c.card);
    for (const std::string impaired : {"card,noise=4,eps=20", "card,noise=8,eps=100"}) {
        const CardRun run = cardRun(c.mode, impaired, 1.5);
        std::printf("  %s: %.2f dB\n", impaired.c_str(), run.psnrs.back().second);
        EXPECT_GE(run.psnrs.back().second, clean.psnrs.back().second - 0.5) << impaired;
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, AdaptiveCard, ::testing::Values(CardCase{6, 9, 23.0}, CardCase{3, 17, 29.0}),
                         [](const ::testing::TestParamInfo<CardCase>& info) { return "Mode" + std::to_string(info.param.mode); });

class AdaptiveFalseMotion : public ::testing::TestWithParam<std::string> {};

TEST_P(AdaptiveFalseMotion, AtMostOneSampleInTenThousandOnTheStillCard) {
    for (const std::int32_t mode : {6, 3}) {
        const CardRun run = cardRun(mode, GetParam(), 2.0, 0.5);
        std::printf("mode %d %s: %lld of %lld samples taken for motion\n", mode, GetParam().c_str(),
                    static_cast<long long>(run.motion.changed), static_cast<long long>(run.motion.tested));
        EXPECT_GT(run.motion.tested, 1000000);
        EXPECT_LE(run.motion.changed * 10000, run.motion.tested) << mode;
    }
}

INSTANTIATE_TEST_SUITE_P(Impairments, AdaptiveFalseMotion,
                         ::testing::Values("card,noise=2,eps=100", "card,noise=8,eps=100", "card,noise=4,eps=20"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return "Noise" + info.param.substr(11, 1) + "Eps" + info.param.substr(info.param.rfind('=') + 1);
                         });

TEST(AdaptiveFaintObject, AGreyBallSixteenLevelsAboveFlatGreyIsSeen) {
    // Flat grey 128 with a ball of grey 144 crossing it, noise 8: inside the ball the pictures
    // show it, away from it the grey stays.
    Scene scene{RgbImage{kSceneWidth, kSceneHeight, std::vector<std::uint8_t>(std::size_t{kSceneWidth} * kSceneHeight * 3, 128)},
                true, {144, 144, 144}};
    LiveRunSettings settings{6, sim("ball,noise=8"), 2.5, true, true, std::move(scene)};
    double inside = 0.0, outside = 0.0;
    std::int64_t insideCount = 0, outsideCount = 0;
    ASSERT_TRUE(runLive(settings, [&](const ShownPicture& shown) {
        if (shown.seconds < 1.0) return;
        const double centre = ballCentreColumn(shown.seconds);
        for (std::int32_t y = 300; y < 420; ++y)
            for (std::int32_t x = 0; x < shown.width; ++x) {
                const double column = 4.0 * x + 1.5;
                const double dx = (column - centre) / 2.4375, dy = y + 0.5 - 360.0;
                const double r = std::sqrt(dx * dx + dy * dy);
                const double green = (shown.pixels[static_cast<std::size_t>(y * shown.width + x)] >> 8) & 0xFF;
                // The ball's core (its edge moved within the last field), and the grey well ahead of it.
                if (r < 40.0) {
                    inside += green;
                    ++insideCount;
                } else if (dx > 100.0) {
                    outside += green;
                    ++outsideCount;
                }
            }
    }));
    ASSERT_GT(insideCount, 0);
    ASSERT_GT(outsideCount, 0);
    inside /= static_cast<double>(insideCount);
    outside /= static_cast<double>(outsideCount);
    std::printf("faint ball: %.1f inside, %.1f outside\n", inside, outside);
    EXPECT_NEAR(outside, 128.0, 3.0);
    EXPECT_GE(inside, 140.0);
}

}  // namespace
}  // namespace quorvix::test
