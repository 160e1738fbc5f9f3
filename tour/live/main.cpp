// The live figures of a mode on the virtual grabber's ball scene: every picture it presents
// from `from` seconds on, against the scene at the moment it is shown, by region (still part,
// moving part, uncovered background), and the age at which the moving part matches best.
//   quorvix-tour-live MODE [SIM] [SECONDS] [FROM]
// MODE 3a or 6a: that mode's pattern with --adaptive.
// SIM is what follows --sim= (default "ball"); SECONDS of stream (default 5), FROM 1.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QImage>
#include <cstdlib>

#include "sim/BallComparison.h"
#include "sim/CardComparison.h"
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
    settings.adaptive = args[0].find('a') != std::string::npos;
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
    if (const char* grey = std::getenv("LIVE_GREYBALL")) {
        Scene scene{RgbImage{kSceneWidth, kSceneHeight, std::vector<std::uint8_t>(std::size_t{kSceneWidth} * kSceneHeight * 3, 128)}, true};
        const auto level = static_cast<std::uint8_t>(128 + std::atoi(grey));
        scene.ballRgb = {level, level, level};
        settings.scene = std::move(scene);
    }

    std::optional<BallScore> score;
    std::vector<std::uint32_t> last;
    std::int64_t testedFrom = -1, changedFrom = 0, tested = 0, changed = 0;
    int lastWidth = 0, lastHeight = 0;
    const bool ok = runLive(settings, [&](const ShownPicture& shown) {
        static const double stopAt = std::getenv("LIVE_AT") ? std::atof(std::getenv("LIVE_AT")) : 1e9;
        if (shown.seconds > stopAt && !last.empty()) return;
        last.assign(shown.pixels.begin(), shown.pixels.end());
        if (std::getenv("LIVE_EACH")) {
            std::string error;
            static const std::optional<Scene> each = loadScene(settings.sim.scene, error);
            std::printf("field %d line %d (%.3f s): %.2f dB\n", shown.fieldNumber, shown.lineInField, shown.seconds,
                        psnrAgainstScene(each->picture, shown.pixels, shown.width, shown.height));
        }
        lastWidth = shown.width;
        lastHeight = shown.height;
        if (shown.seconds < from) return;
        if (!score) score.emplace(shown.width, shown.height);
        if (testedFrom < 0) {
            testedFrom = shown.samplesTested;
            changedFrom = shown.changesFound;
        }
        tested = shown.samplesTested - testedFrom;
        changed = shown.changesFound - changedFrom;
        score->add(shown.pixels, shown.seconds);
    });
    if (!ok || !score) {
        std::fputs("quorvix-tour-live: the run did not complete\n", stderr);
        return 1;
    }
    const double lag = score->bestLag();
    std::printf("mode %s sim %s: %lld pictures\n", args[0].c_str(), sim.c_str(),
                static_cast<long long>(score->pictures));
    std::printf("still %.2f  moving %.2f  uncovered %.2f (after 0.48 s %.2f, 0.64 s %.2f)  age %.0f ms (moving then %.2f)\n",
                score->still.psnr(), score->moving.psnr(), score->uncovered.psnr(), score->uncoveredAfter(0.48).psnr(),
                score->uncoveredAfter(0.64).psnr(), lag * 1000.0,
                score->movingAtLag[static_cast<std::size_t>(std::lround(lag / kBallLagStep))].psnr());
    if (tested > 0) std::printf("motion test: %lld samples tested, %lld found changed (%.4f %%)\n", static_cast<long long>(tested), static_cast<long long>(changed), 100.0 * static_cast<double>(changed) / static_cast<double>(tested));
    std::printf("uncovered by age:");
    for (std::size_t bin = 0; bin < score->uncoveredByAge.size(); ++bin) std::printf(" %.1f", score->uncoveredByAge[bin].psnr());
    std::printf("\nmoving by lag:");
    for (std::size_t lagIndex = 0; lagIndex < score->movingAtLag.size(); lagIndex += 2)
        std::printf(" %.1f", score->movingAtLag[lagIndex].psnr());
    std::printf("\n");
    std::string error;
    const std::optional<Scene> scene = loadScene(settings.sim.scene, error);
    std::printf("last picture against the scene: %.2f dB\n", psnrAgainstScene(scene->picture, last, lastWidth, lastHeight));
    {
        const std::vector<double> card = boxAveraged(scene->picture, lastWidth, lastHeight);
        const int bands[] = {0, 144, 192, 288, 432, lastHeight};
        std::printf("by band (bars, ramp, blocks, gratings, patches):");
        for (int b = 0; b < 5; ++b) {
            SquaredErrors e;
            for (int y = bands[b]; y < bands[b + 1]; ++y)
                for (int x = 0; x < lastWidth; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y * lastWidth + x);
                    const std::uint32_t p = last[i];
                    e.add(((p >> 16) & 0xFF) - card[3 * i]);
                    e.add(((p >> 8) & 0xFF) - card[3 * i + 1]);
                    e.add((p & 0xFF) - card[3 * i + 2]);
                }
            std::printf(" %.2f", e.psnr());
        }
        std::printf("\ngratings 0.5 1 2 3 4 5 MHz:");
        for (int g = 0; g < 6; ++g) {
            SquaredErrors e;
            const int columns = 1888 / lastWidth;
            for (int y = 288; y < 432; ++y)
                for (int x = (8 + 313 * g) / columns + 1; x < (8 + 313 * g + 296) / columns; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y * lastWidth + x);
                    const std::uint32_t p = last[i];
                    e.add(((p >> 16) & 0xFF) - card[3 * i]);
                    e.add(((p >> 8) & 0xFF) - card[3 * i + 1]);
                    e.add((p & 0xFF) - card[3 * i + 2]);
                }
            std::printf(" %.2f", e.psnr());
        }
        std::printf("\n");
    }
    if (const char* png = std::getenv("LIVE_PNG")) {
        QImage image(lastWidth, lastHeight, QImage::Format_RGB32);
        for (int y = 0; y < lastHeight; ++y)
            for (int x = 0; x < lastWidth; ++x) image.setPixel(x, y, 0xFF000000u | last[static_cast<std::size_t>(y * lastWidth + x)]);
        image.save(png);
    }
    return 0;
}
