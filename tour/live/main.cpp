// The live figures of a mode on the virtual grabber's ball scene: every picture it presents
// from `from` seconds on, against the scene at the moment it is shown, by region (still part,
// moving part, uncovered background), and the age at which the moving part matches best.
//   quorvix-tour-live MODE [SIM] [SECONDS] [FROM]
// SIM is what follows --sim= (default "ball"); SECONDS of stream (default 5), FROM 1.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/BallComparison.h"
#include "sim/SimOptions.h"
#include "tour/LiveRun.h"

using namespace quorvix;

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs("usage: quorvix-tour-live MODE [SIM] [SECONDS] [FROM]\n", stderr);
        return 2;
    }
    LiveRunSettings settings;
    settings.runMode = std::stoi(args[0]);
    const std::string sim = args.size() > 1 ? args[1] : "ball";
    const std::optional<SimOptions> options = parseSimOptions("=" + sim);
    if (!options) {
        std::fprintf(stderr, "quorvix-tour-live: bad --sim text %s\n", sim.c_str());
        return 2;
    }
    settings.sim = *options;
    settings.seconds = args.size() > 2 ? std::stod(args[2]) : 5.0;
    const double from = args.size() > 3 ? std::stod(args[3]) : 1.0;
    settings.deterministic = true;

    std::optional<BallScore> score;
    const bool ok = runLive(settings, [&](const ShownPicture& shown) {
        if (shown.seconds < from) return;
        if (!score) score.emplace(shown.width, shown.height);
        score->add(shown.pixels, shown.seconds);
    });
    if (!ok || !score) {
        std::fputs("quorvix-tour-live: the run did not complete\n", stderr);
        return 1;
    }
    const double lag = score->bestLag();
    std::printf("mode %d sim %s: %lld pictures\n", settings.runMode, sim.c_str(),
                static_cast<long long>(score->pictures));
    std::printf("still %.2f  moving %.2f  uncovered %.2f (after 0.48 s %.2f, 0.64 s %.2f)  age %.0f ms (moving then %.2f)\n",
                score->still.psnr(), score->moving.psnr(), score->uncovered.psnr(), score->uncoveredAfter(0.48).psnr(),
                score->uncoveredAfter(0.64).psnr(), lag * 1000.0,
                score->movingAtLag[static_cast<std::size_t>(std::lround(lag / kBallLagStep))].psnr());
    std::printf("uncovered by age:");
    for (std::size_t bin = 0; bin < score->uncoveredByAge.size(); ++bin) std::printf(" %.1f", score->uncoveredByAge[bin].psnr());
    std::printf("\nmoving by lag:");
    for (std::size_t lagIndex = 0; lagIndex < score->movingAtLag.size(); lagIndex += 2)
        std::printf(" %.1f", score->movingAtLag[lagIndex].psnr());
    std::printf("\n");
    return 0;
}
