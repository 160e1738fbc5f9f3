// Fits the adaptive picture's luma interpolation weights: for each pattern, row parity and
// pixel class, the linear combination of the neighbouring cells' luma that comes closest (in
// least squares) to the luma of the pixel box-averaged from the scene, over synthetic pictures
// made here from random shapes, gratings, lines and textures. Never the test card, nor any
// picture a test compares against. The cells' luma is the scene's band-limited as the device
// filters it, with noise of the size of the 4-bit quantisation's.
//   quorvix-fit-adaptive OUT.h
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "render/AdaptivePattern.h"
#include "sim/BandLimitFilter.h"
#include "sim/SamplingSchedule.h"

namespace {

using namespace quorvix;

constexpr int kWidth = 1888;
constexpr int kHeight = 576;
constexpr double kWhite = 1774.0;
// The training: 24 pictures; half their shapes upright or level.
constexpr int kPictures = 24;
constexpr double kUprightShare = 0.5;
// How far a kernel reaches about its pixel, in the rows y, y +- 1 and y +- 2: for the still
// luma in cell spacings (8 columns with mode 6's pattern, 4 with mode 3's), for the moving luma
// (whose cells lie sparser) in blocks of 32 columns.
constexpr std::array<double, 3> kStillReach{2.2, 1.8, 0.8};
constexpr std::array<double, 3> kMovingReach{0.75, 0.6, 0.4};
// The standard deviation of the noise on the training cells' luma, ADC units: about what the
// 4-bit quantisation (steps of 100 to 150 on a busy line) leaves in a cell of two samples.
constexpr double kCellNoise = 20.0;

// A luma picture, kWidth x kHeight, values 0..kWhite.
using Luma = std::vector<double>;

double& at(Luma& picture, int x, int y) { return picture[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)]; }
double at(const Luma& picture, int x, int y) { return picture[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)]; }

// A picture of random shapes: rectangles, ellipses and rings, gratings of every orientation
// and of 0.2 to 6 MHz, thin lines, ramps and band-limited textures, drawn over each other.
Luma syntheticPicture(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto uniform = [&](double a, double b) { return a + (b - a) * unit(random); };
    Luma picture(static_cast<std::size_t>(kWidth) * kHeight, uniform(0, kWhite));
    const auto clampLuma = [](double v) { return std::clamp(v, 0.0, kWhite); };
    for (int shape = 0; shape < 160; ++shape) {
        const int kind = static_cast<int>(uniform(0, 7));
        const double cx = uniform(0, kWidth), cy = uniform(0, kHeight);
        const double w = uniform(8, 500), h = uniform(3, 200);
        const double level = uniform(0, kWhite);
        const int x0 = std::max(0, static_cast<int>(cx - w / 2)), x1 = std::min(kWidth - 1, static_cast<int>(cx + w / 2));
        const int y0 = std::max(0, static_cast<int>(cy - h / 2)), y1 = std::min(kHeight - 1, static_cast<int>(cy + h / 2));
        // Half the shapes upright or level, as buildings, frames and text stand in pictures.
        const double tilt = uniform(0, 3.14159265358979);
        const double angle = unit(random) < kUprightShare ? std::round(tilt / 1.5707963267948966) * 1.5707963267948966 + uniform(-0.1, 0.1) : tilt;
        const double cycles = uniform(0.2, 6.0) / 36.0;  // per column
        const double amplitude = uniform(50, 900);
        const double mean = uniform(amplitude / 2, kWhite - amplitude / 2);
        const double thickness = uniform(1, 8);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Rows are 2.4375 columns high on the screen.
                const double dx = (x - cx) / (w / 2), dy = (y - cy) / (h / 2);
                double& v = at(picture, x, y);
                switch (kind) {
                case 0: v = level; break;                                       // rectangle
                case 1: if (dx * dx + dy * dy <= 1) v = level; break;           // ellipse
                case 2: if (std::abs(std::sqrt(dx * dx + dy * dy) - 0.9) < 0.05) v = level; break;  // ring
                case 3: {                                                       // grating
                    const double along = (x - cx) * std::cos(angle) + (y - cy) * 2.4375 * std::sin(angle);
                    v = clampLuma(mean + amplitude * std::sin(2 * 3.14159265358979 * cycles * along));
                    break;
                }
                case 4: {                                                       // thin line
                    const double across = -(x - cx) * std::sin(angle) + (y - cy) * 2.4375 * std::cos(angle);
                    if (std::abs(across) < thickness) v = level;
                    break;
                }
                case 5: v = clampLuma(level + (dx * std::cos(angle) + dy * std::sin(angle)) * amplitude / 2); break;  // ramp
                default: {                                                      // texture
                    const double t = std::sin(x * 0.37 + y * 1.3 + seed) * std::sin(x * 0.11 - y * 0.7) +
                                     std::sin(x * 0.83 + y * 0.29) * 0.5;
                    v = clampLuma(mean + amplitude * 0.5 * t);
                    break;
                }
                }
            }
    }
    return picture;
}

// Row y's luma filtered as the device filters it, at every whole column.
std::vector<double> bandLimitedRow(const Luma& picture, int y) {
    const FilterWeights weights = filterWeights(0.0);
    std::vector<double> out(kWidth);
    for (int x = 0; x < kWidth; ++x) {
        double v = 0.0;
        for (int t = 0; t < kLumaTaps; ++t) {
            const int k = x - kLumaReach + t;
            v += weights.luma[static_cast<std::size_t>(t)] * (k >= 0 && k < kWidth ? at(picture, k, y) : 0.0);
        }
        out[static_cast<std::size_t>(x)] = v;
    }
    return out;
}

struct Tap {
    int row;   // relative to the pixel's row
    int cell;  // relative to the first cell of the pixel's block of 32 columns
};

// Least squares with a light ridge: solves (A'A + ridge) w = A'b by Cholesky.
struct Normal {
    explicit Normal(std::size_t n) : n(n), ata(n * n, 0.0), atb(n, 0.0) {}
    void add(const std::vector<double>& row, double target) {
        for (std::size_t i = 0; i < n; ++i) {
            atb[i] += row[i] * target;
            for (std::size_t j = 0; j <= i; ++j) ata[i * n + j] += row[i] * row[j];
        }
        ++equations;
    }
    std::vector<double> solve() const {
        std::vector<double> l(n * n, 0.0);
        double trace = 0.0;
        for (std::size_t i = 0; i < n; ++i) trace += ata[i * n + i];
        const double ridge = 1e-6 * trace / static_cast<double>(n);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j <= i; ++j) {
                double s = ata[i * n + j] + (i == j ? ridge : 0.0);
                for (std::size_t k = 0; k < j; ++k) s -= l[i * n + k] * l[j * n + k];
                l[i * n + j] = i == j ? std::sqrt(s) : s / l[j * n + j];
            }
        std::vector<double> z(n), w(n);
        for (std::size_t i = 0; i < n; ++i) {
            double s = atb[i];
            for (std::size_t k = 0; k < i; ++k) s -= l[i * n + k] * z[k];
            z[i] = s / l[i * n + i];
        }
        for (std::size_t i = n; i-- > 0;) {
            double s = z[i];
            for (std::size_t k = i + 1; k < n; ++k) s -= l[k * n + i] * w[k];
            w[i] = s / l[i * n + i];
        }
        return w;
    }
    std::size_t n;
    std::vector<double> ata, atb;
    long equations = 0;
};

struct Kernel {
    std::vector<Tap> taps;
    std::vector<double> weights;
};

// The pixel classes of a pattern: its pixels in one block of 32 columns.
int pixelsPerBlock(const AdaptivePattern& pattern) { return 32 / pattern.columnsPerPixel; }

// The cells of rows y - 2 .. y + 2 within reach[|dr|] columns of the pixel's centre, of the
// classes `available` allows for the row's parity.
std::vector<Tap> tapsFor(const AdaptivePattern& pattern, int parity, int pixelClass, const std::array<double, 3>& reach,
                         const std::array<unsigned, 2>& available) {
    std::vector<Tap> taps;
    const double cx = pixelClass * pattern.columnsPerPixel + (pattern.columnsPerPixel - 1) * 0.5;
    for (int dr = -2; dr <= 2; ++dr) {
        const int rowParity = (parity + dr + 2) & 1;
        for (int cell = -3 * pattern.classes; cell < 4 * pattern.classes; ++cell) {
            const int cls = ((cell % pattern.classes) + pattern.classes) % pattern.classes;
            if ((available[static_cast<std::size_t>(rowParity)] >> cls & 1u) == 0) continue;
            const int block = cell >= 0 ? cell / pattern.classes : -((-cell + pattern.classes - 1) / pattern.classes);
            const double column = 32.0 * block + pattern.column[static_cast<std::size_t>(rowParity)][static_cast<std::size_t>(cls)];
            if (std::abs(column - cx) <= reach[static_cast<std::size_t>(std::abs(dr))]) taps.push_back({dr, cell});
        }
    }
    return taps;
}

struct Training {
    std::vector<Luma> pictures;
    std::vector<std::vector<std::vector<double>>> bandLimited;  // [picture][row][column]
};

Kernel fit(const AdaptivePattern& pattern, const Training& training, int parity, int pixelClass, std::vector<Tap> taps) {
    Normal normal(taps.size());
    std::mt19937_64 random(static_cast<std::uint64_t>(1000 * parity + pixelClass + 17));
    std::normal_distribution<double> quantisation(0.0, kCellNoise);
    std::vector<double> row(taps.size());
    const int perBlock = pixelsPerBlock(pattern);
    for (std::size_t p = 0; p < training.pictures.size(); ++p)
        for (int y = 2 + parity; y + 2 < kHeight; y += 2) {
            for (int block = 3; block + 4 < kWidth / 32; ++block) {
                const int x = block * perBlock + pixelClass;
                double target = 0.0;
                for (int c = 0; c < pattern.columnsPerPixel; ++c) target += at(training.pictures[p], x * pattern.columnsPerPixel + c, y);
                target /= pattern.columnsPerPixel;
                for (std::size_t t = 0; t < taps.size(); ++t) {
                    const int r = y + taps[t].row;
                    const int j = block * pattern.classes + taps[t].cell;
                    const int column = pattern.cellColumn(r & 1, j);
                    row[t] = training.bandLimited[p][static_cast<std::size_t>(r)][static_cast<std::size_t>(column)] +
                             quantisation(random);
                }
                normal.add(row, target);
            }
        }
    return {std::move(taps), normal.solve()};
}

void writeKernels(std::FILE* out, const char* name, const std::vector<Kernel>& kernels) {
    std::fprintf(out, "inline constexpr AdaptiveKernel %sKernels[] = {\n", name);
    std::size_t first = 0;
    for (const Kernel& k : kernels) {
        std::fprintf(out, "    {%zu, %zu},\n", first, k.taps.size());
        first += k.taps.size();
    }
    std::fprintf(out, "};\ninline constexpr AdaptiveTap %sTaps[] = {\n", name);
    for (const Kernel& k : kernels)
        for (std::size_t t = 0; t < k.taps.size(); ++t)
            std::fprintf(out, "    {%d, %d, %.17g},\n", k.taps[t].row, k.taps[t].cell, k.weights[t]);
    std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: quorvix-fit-adaptive OUT.h\n", stderr);
        return 2;
    }
    Training training;
    for (std::uint64_t seed = 1; seed <= kPictures; ++seed) {
        training.pictures.push_back(syntheticPicture(seed));
        std::vector<std::vector<double>> rows;
        for (int y = 0; y < kHeight; ++y) rows.push_back(bandLimitedRow(training.pictures.back(), y));
        training.bandLimited.push_back(std::move(rows));
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "quorvix-fit-adaptive: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fputs("#pragma once\n// Made by scripts/fit-adaptive-weights (tour/fit): do not edit.\n#include \"render/AdaptiveKernel.h\"\n\n"
               "namespace quorvix {\n\n", out);
    const std::pair<const char*, const AdaptivePattern*> patterns[] = {{"kSix", &kSixPattern}, {"kThree", &kThreePattern}};
    for (const auto& [name, pattern] : patterns) {
        const double spacing = 32.0 / pattern->classes;
        const std::array<double, 3> reach{kStillReach[0] * spacing, kStillReach[1] * spacing, kStillReach[2] * spacing};
        const unsigned all = (1u << pattern->classes) - 1;
        std::vector<Kernel> still;
        for (int parity = 0; parity < 2; ++parity)
            for (int c = 0; c < pixelsPerBlock(*pattern); ++c)
                still.push_back(fit(*pattern, training, parity, c, tapsFor(*pattern, parity, c, reach, {all, all})));
        writeKernels(out, (std::string(name) + "Still").c_str(), still);


        // The newest field of each parity at a frame: the classes of its two sample sets, for
        // every frame of the schedule's period (frames at odd fields P, newest fields P - 1 and P - 2).
        const int runMode = pattern->classes == 4 ? 6 : 3;
        const int offset = runMode == 6 ? 15 : 16;
        const auto classesOf = [&](int parity, std::int64_t field) {
            const int sp = samplePosition(runMode, field);
            return (1u << pattern->classOf(parity, sp)) | (1u << pattern->classOf(parity, (sp - offset + 32) % 32));
        };
        std::vector<std::array<unsigned, 2>> configs;
        for (std::int64_t frame = 1; frame <= 16; frame += 2) {
            const std::array<unsigned, 2> masks{classesOf(0, frame - 1), classesOf(1, frame - 2)};
            if (std::find(configs.begin(), configs.end(), masks) == configs.end()) configs.push_back(masks);
        }
        const std::array<double, 3> movingReach{kMovingReach[0] * 32.0, kMovingReach[1] * 32.0, kMovingReach[2] * 32.0};
        std::vector<Kernel> moving;
        std::fprintf(out, "inline constexpr AdaptiveFreshClasses %sFresh[] = {\n", name);
        for (const auto& masks : configs) {
            std::fprintf(out, "    {0x%02x, 0x%02x},\n", masks[0], masks[1]);
            for (int parity = 0; parity < 2; ++parity)
                for (int c = 0; c < pixelsPerBlock(*pattern); ++c)
                    moving.push_back(fit(*pattern, training, parity, c, tapsFor(*pattern, parity, c, movingReach, masks)));
        }
        std::fprintf(out, "};\n");
        writeKernels(out, (std::string(name) + "Moving").c_str(), moving);

    }
    std::fputs("\n}  // namespace quorvix\n", out);
    std::fclose(out);
    return 0;
}
