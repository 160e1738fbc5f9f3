// The live figures of a mode (or of the adaptive picture with a mode's pattern) on the virtual
// grabber: every picture it presents, once the mode has had its period after the phase tracker
// settled, against the scene at the moment it is shown, by region (sim/BallComparison: still
// part, moving part, uncovered background), the age at which the moving part matches best, the
// still card, and for the adaptive picture the share of the still card's samples its motion
// test took for motion.
//   quorvix-tour-live row MODE SIM      one row of the tour's table of live figures (markdown)
//   quorvix-tour-live detail MODE SIM   the same and the figures by age, one per line
// MODE is 0 to 6, or 3a / 6a for --adaptive with that mode; SIM is what follows --sim= for the
// ball scene ("ball", "ball,noise=4,eps=20"); the still card gets the same impairments.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "render/ModePictures.h"
#include "sim/BallComparison.h"
#include "sim/CardComparison.h"
#include "sim/SimOptions.h"
#include "tour/LiveRun.h"

namespace {

using namespace quorvix;

int usage() {
    std::fputs("usage: quorvix-tour-live row|detail MODE SIM   (MODE 0..6, or 3a / 6a: --adaptive)\n", stderr);
    return 2;
}

struct Ball {
    std::optional<BallScore> score;
};

struct Card {
    double psnr = 0.0;
    MotionCounts motion;  // after the first second
};

// The mode's labelled period: the figures count from a second (the tracker) and one period on.
double period(std::int32_t mode, bool adaptive) {
    static constexpr double kPeriods[7] = {2.56, 1.28, 0.64, 0.32, 0.32, 0.16, 0.04};
    return adaptive ? 0.04 : kPeriods[mode];
}

Ball ballRun(LiveRunSettings settings, double from) {
    Ball ball;
    settings.seconds = from + 4.0;
    const bool ok = runLive(settings, [&](const ShownPicture& shown) {
        if (shown.seconds < from) return;
        if (!ball.score) ball.score.emplace(shown.width, shown.height);
        ball.score->add(shown.pixels, shown.seconds);
    });
    if (!ok) ball.score.reset();
    return ball;
}

Card cardRun(LiveRunSettings settings, double seconds) {
    Card card;
    const RgbImage scene = makeTestCard();
    settings.seconds = seconds;
    runLive(settings, [&](const ShownPicture& shown) {
        card.psnr = psnrAgainstScene(scene, shown.pixels, shown.width, shown.height);
        if (shown.seconds >= 1.0) card.motion.add(shown);
    });
    return card;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 3 || (args[0] != "row" && args[0] != "detail")) return usage();
    const std::string& modeText = args[1];
    if (modeText.empty() || modeText[0] < '0' || modeText[0] > '6' || modeText.size() > 2 ||
        (modeText.size() == 2 && modeText[1] != 'a')) {
        return usage();
    }
    LiveRunSettings settings;
    settings.runMode = modeText[0] - '0';
    settings.adaptive = modeText.size() == 2;
    settings.deterministic = true;
    if (settings.adaptive && settings.runMode != 3 && settings.runMode != 6) return usage();
    const std::string impairments = args[2].starts_with("ball") ? args[2].substr(4) : std::string();
    const std::optional<SimOptions> ball = parseSimOptions("=ball" + impairments);
    const std::optional<SimOptions> card = parseSimOptions("=card" + impairments);
    if (!args[2].starts_with("ball") || !ball || !card) return usage();

    settings.sim = *ball;
    const double from = std::max(1.0, 1.0 + period(settings.runMode, settings.adaptive));
    const Ball moving = ballRun(settings, from);
    settings.sim = *card;
    const Card still = cardRun(settings, std::max(3.0, from));
    if (!moving.score) {
        std::fputs("quorvix-tour-live: the run did not complete\n", stderr);
        return 1;
    }
    const BallScore& score = *moving.score;
    const double lag = score.bestLag();
    const double atLag = score.movingAtLag[static_cast<std::size_t>(std::lround(lag / kBallLagStep))].psnr();
    const std::string name = settings.adaptive ? "--adaptive " + std::string(1, modeText[0]) : modeText;
    const std::string motion =
        still.motion.tested > 0 ? std::to_string(still.motion.changed) + " of " + std::to_string(still.motion.tested)
                                : std::string("-");
    std::printf("| %s | %s | %.1f | %.1f | %.1f (%.1f after 0.48 s, %.1f after 0.64 s) | %.1f at %.0f ms | %.2f | %s |\n",
                name.c_str(), impairments.empty() ? "none" : impairments.substr(1).c_str(), score.still.psnr(),
                score.moving.psnr(), score.uncovered.psnr(), score.uncoveredAfter(0.48).psnr(),
                score.uncoveredAfter(0.64).psnr(), atLag, 1000.0 * lag, still.psnr, motion.c_str());
    if (args[0] == "detail") {
        std::printf("pictures %lld\nuncovered by age (from 0.16 s, 80 ms bins):", static_cast<long long>(score.pictures));
        for (const SquaredErrors& bin : score.uncoveredByAge) std::printf(" %.1f", bin.psnr());
        std::printf("\nmoving part against the scene 0, 10, 20 ... ms before:");
        for (const SquaredErrors& at : score.movingAtLag) std::printf(" %.1f", at.psnr());
        std::printf("\n");
    }
    return 0;
}
