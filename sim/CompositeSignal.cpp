#include "sim/CompositeSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/IntegerArithmetic.h"
#include "base/Vectors.h"

namespace quorvix {

namespace {

// Blank columns on each side of a stored row: a chroma window, and on the right one more
// sample step for the partner of a set's last sample (samples are filtered in pairs).
constexpr int kPad = 72;
constexpr int kStride = kSceneWidth + 2 * kPad;
static_assert(kChromaReach + 1 <= kPad);
static_assert((kSceneWidth - 1 + kChromaReach) + 32 + kChromaReach + 1 < kSceneWidth + kPad);

// Filtered positions -32 .. 1919 (61 steps of 32) cover every window that reaches the picture.
constexpr int kFilteredOrigin = 32;
constexpr int kFilteredBlocks = 61;
constexpr int kFilteredPositions = 32 * kFilteredBlocks;
constexpr int kFirstFiltered = -kChromaReach - 1;                 // the first window reaching column 0
constexpr int kLastFiltered = kSceneWidth - 1 + kChromaReach;     // the last reaching column 1887

// Doubles side by side (base/Vectors.h) pass between no functions but inlined ones.
#pragma GCC diagnostic ignored "-Wpsabi"

// The samples of a set in groups of four, the last from 55, overlapping the one before.
constexpr std::array<std::size_t, 15> kQuads = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 55};

[[gnu::always_inline]] inline Doubles4 doublesAt(const std::array<float, 60>& values, std::size_t g) {
    Floats4 v;
    std::memcpy(&v, values.data() + g, sizeof v);
    return __builtin_convertvector(v, Doubles4);
}

std::array<double, 3> yuvOf(const std::uint8_t* rgb) {
    const double r = rgb[0] / 255.0;
    const double g = rgb[1] / 255.0;
    const double b = rgb[2] / 255.0;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    return {kWhiteAboveBlank * y, kWhiteAboveBlank * 0.493 * (b - y), kWhiteAboveBlank * 0.877 * (r - y)};
}

// A field shows every other row, top to bottom: the rows are stored by field, even ones
// first, so that a field's lines read the scene in one forward sweep.
std::size_t storedRow(int row) { return static_cast<std::size_t>((row & 1) * (kSceneHeight / 2) + row / 2); }

std::size_t filteredIndex(int row, std::int64_t position) {
    const std::int64_t q = position + kFilteredOrigin;
    return 3 * static_cast<std::size_t>((row * 32 + q % 32) * kFilteredBlocks + q / 32);
}

// Rows of the ball: those with |y + 0.5 - 360| <= 60.
constexpr int kBallFirstRow = 300;
constexpr int kBallLastRow = 419;

}  // namespace

CompositeSignal::CompositeSignal(const Scene& scene)
    : movingBall_(scene.movingBall),
      ballYuv_(yuvOf(scene.ballRgb.data())),
      rowsY_(std::size_t{kSceneHeight} * kStride, 0.0f),
      rowsUV_(std::size_t{kSceneHeight} * kStride * 2, 0.0f),
      filtered_(std::size_t{kSceneHeight} * kFilteredPositions * 3, 0.0f) {
    for (int r = 0; r < kSceneHeight; ++r)
        for (int c = 0; c < kSceneWidth; ++c) {
            const auto [y, u, v] = yuvOf(scene.picture.pixel(c, r));
            const std::size_t at = storedRow(r) * kStride + kPad + static_cast<std::size_t>(c);
            rowsY_[at] = static_cast<float>(y);
            rowsUV_[2 * at] = static_cast<float>(u);
            rowsUV_[2 * at + 1] = static_cast<float>(v);
        }
    // Every whole position whose window reaches the picture is kept, the blank margins too.
    const FilterWeights whole = filterWeights(0.0);
    constexpr int kCount = kLastFiltered - kFirstFiltered + 1;
    std::vector<float> y(kCount + 1), u(kCount + 1), v(kCount + 1);
    for (int r = 0; r < kSceneHeight; ++r) {
        filterSamples(rowY(r), rowUV(r), kFirstFiltered, 1, 0, kCount - 1, whole, y.data(), u.data(), v.data());
        for (int i = 0; i < kCount; ++i) {
            float* at = filtered_.data() + filteredIndex(r, kFirstFiltered + i);
            const auto k = static_cast<std::size_t>(i);
            at[0] = y[k];
            at[1] = u[k];
            at[2] = v[k];
        }
    }
}

const float* CompositeSignal::rowY(int row) const {
    return rowsY_.data() + storedRow(row) * kStride + kPad;
}

const float* CompositeSignal::rowUV(int row) const {
    return rowsUV_.data() + 2 * (storedRow(row) * kStride + kPad);
}

const FilterWeights& CompositeSignal::weightsFor(double fraction) {
    // A timebase error moves the fraction a little every line, and forming the weights
    // (exponentials and a normalisation) cost more than filtering the line. They are made
    // once at each 1/kWeightSteps of a position instead, and a line's are interpolated
    // between the two steps around its fraction: off the exact ones by the curvature over a
    // step, a few millionths of a weight.
    if (weights_.empty()) weights_.resize(kWeightSteps + 1);
    const double at = fraction * kWeightSteps;
    const auto step = std::min<std::size_t>(static_cast<std::size_t>(at), kWeightSteps - 1);
    const auto t = static_cast<float>(at - static_cast<double>(step));
    const FilterWeights& low = stepWeights(step);
    const FilterWeights& high = stepWeights(step + 1);
    for (std::size_t k = 0; k < low.luma.size(); ++k) lineWeights_.luma[k] = low.luma[k] + t * (high.luma[k] - low.luma[k]);
    for (std::size_t k = 0; k < low.chroma.size(); ++k) {
        lineWeights_.chroma[k] = low.chroma[k] + t * (high.chroma[k] - low.chroma[k]);
    }
    return lineWeights_;
}

const FilterWeights& CompositeSignal::stepWeights(std::size_t step) {
    std::optional<FilterWeights>& weights = weights_[step];
    if (!weights) weights = filterWeights(static_cast<double>(step) / kWeightSteps);
    return *weights;
}

// The card's band-limited Y, U, V at base + f + 32 s; blank outside first .. last.
void CompositeSignal::sampleCard(int row, std::int64_t base, double fraction, const FilterWeights* weights, int first,
                                 int last, SetValues& out) const {
    const auto blank = [&out](int s) {
        const auto at = static_cast<std::size_t>(s);
        out.y[at] = out.u[at] = out.v[at] = 0.0f;
    };
    for (int s = 0; s < first; ++s) blank(s);
    for (int s = std::max(first, last + 1); s < 59; ++s) blank(s);
    if (first > last) return;
    if (fraction != 0.0) {
        filterSamples(rowY(row), rowUV(row), base, 32, first, last, *weights, out.y.data(), out.u.data(), out.v.data());
        return;
    }
    const float* at = filtered_.data() + filteredIndex(row, base + 32 * first);
    for (auto s = static_cast<std::size_t>(first); s <= static_cast<std::size_t>(last); ++s, at += 3) {
        out.y[s] = at[0];
        out.u[s] = at[1];
        out.v[s] = at[2];
    }
}

void CompositeSignal::sample(const SampleLineRequest& request, std::span<SetSignal, 2> out) {
    const int sets = request.sets;
    if (request.row < 0 || request.row >= kSceneHeight) {
        for (int k = 0; k < sets; ++k) out[static_cast<std::size_t>(k)].fill(static_cast<double>(kBlankLevel));
        return;
    }
    // The subcarrier at every sample first: a chain of dependent multiplies and adds that
    // the scene does not enter, so that the processor runs it beside the filter below.
    const SubcarrierRotation rotation = rotate(request);

    const int row = request.row;
    const double whole = std::floor(request.gridError);
    const double f = request.gridError - whole;
    const bool ballRow = movingBall_ && row >= kBallFirstRow && row <= kBallLastRow;
    const FilterWeights* weights = f != 0.0 || ballRow ? &weightsFor(f) : nullptr;

    // Per set: the samples whose windows reach the picture, m = base + 32 s from
    // kFirstFiltered to kLastFiltered (the others are blank), and the card there.
    std::array<std::int64_t, 2> base{};
    std::array<int, 2> first{}, last{};
    std::array<SetValues, 2> card;
    for (std::size_t k = 0; k < static_cast<std::size_t>(sets); ++k) {
        base[k] = static_cast<std::int64_t>(whole) + request.firstPositions[k];
        first[k] = static_cast<int>(std::clamp<std::int64_t>(-floorDiv(base[k] - kFirstFiltered, 32), 0, 59));
        last[k] = static_cast<int>(std::clamp<std::int64_t>(floorDiv(kLastFiltered - base[k], 32), -1, 58));
        sampleCard(row, base[k], f, weights, first[k], last[k], card[k]);
    }

    // blank + Y + U sin + sigma V cos, for values and sines four at a time as for one.
    const double blank = kBlankLevel;
    const double vSign = request.vSign;
    const auto composite = [blank, vSign](auto y, auto u, auto v, auto sine, auto cosine) {
        return blank + y + u * sine + vSign * v * cosine;
    };
    for (std::size_t k = 0; k < static_cast<std::size_t>(sets); ++k)
        for (const std::size_t g : kQuads) {
            Doubles4 sine, cosine;
            std::memcpy(&sine, rotation.sines[k].data() + g, sizeof sine);
            std::memcpy(&cosine, rotation.cosines[k].data() + g, sizeof cosine);
            const Doubles4 value = composite(doublesAt(card[k].y, g), doublesAt(card[k].u, g), doublesAt(card[k].v, g),
                                             sine, cosine);
            std::memcpy(out[k].data() + g, &value, sizeof value);
        }
    if (!ballRow) return;

    // The ball only changes the pixels it covers, and the filters are linear: its samples
    // are those of the card plus the filtered difference over the covered columns. Those
    // form one run of columns (the test is monotonic on either side of the centre), found
    // within a bound of the circle's chord.
    const double centre = ballCentreColumn(request.seconds);
    const double halfWidth = std::max(0.0, ballHalfWidth(row));
    std::int64_t coverLow = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(centre - halfWidth)) - 1);
    std::int64_t coverHigh =
        std::min<std::int64_t>(kSceneWidth - 1, static_cast<std::int64_t>(std::ceil(centre + halfWidth)) + 1);
    while (coverLow <= coverHigh && !ballCovers(centre, static_cast<int>(coverLow), row)) ++coverLow;
    while (coverHigh >= coverLow && !ballCovers(centre, static_cast<int>(coverHigh), row)) --coverHigh;
    const std::array<double, 3>& ball = ballYuv_;
    const float* y = rowY(row);
    const float* uv = rowUV(row);
    for (std::size_t k = 0; k < static_cast<std::size_t>(sets); ++k)
        for (int i = first[k]; i <= last[k]; ++i) {
            const std::int64_t m = base[k] + 32 * i;
            const std::int64_t low = std::max(coverLow, m - kChromaReach);
            const std::int64_t high = std::min(coverHigh, m + kChromaReach + 1);
            if (low > high) continue;
            const auto at = static_cast<std::size_t>(i);
            std::array<double, 3> yuv{card[k].y[at], card[k].u[at], card[k].v[at]};
            for (std::int64_t c = low; c <= high; ++c) {
                const double wc = weights->chroma[static_cast<std::size_t>(c - m + kChromaReach)];
                yuv[1] += wc * (ball[1] - uv[2 * c]);
                yuv[2] += wc * (ball[2] - uv[2 * c + 1]);
                if (c >= m - kLumaReach && c <= m + kLumaReach + 1)
                    yuv[0] += weights->luma[static_cast<std::size_t>(c - m + kLumaReach)] * (ball[0] - y[c]);
            }
            out[k][at] = composite(yuv[0], yuv[1], yuv[2], rotation.sines[k][at], rotation.cosines[k][at]);
        }
}

// Subcarrier angle of each set's sample 0, then a rotation by 32 units of phase per sample;
// the two sets' rotations run side by side.
CompositeSignal::SubcarrierRotation CompositeSignal::rotate(const SampleLineRequest& request) {
    constexpr double kRadiansPerPhase = 2.0 * std::numbers::pi / 65536.0;
    Doubles2 s{}, c{};
    for (std::size_t k = 0; k < static_cast<std::size_t>(request.sets); ++k) {
        const double x0 = request.gridError + static_cast<double>(request.firstPositions[k]);
        const double phase0 = std::fmod(request.phaseAtLineStart + request.phasePerUnit * (x0 + 366.0), 65536.0);
        s[k] = std::sin(phase0 * kRadiansPerPhase);
        c[k] = std::cos(phase0 * kRadiansPerPhase);
    }
    if (stepPhasePerUnit_ != request.phasePerUnit) {
        const double stepAngle = request.phasePerUnit * 32.0 * kRadiansPerPhase;
        stepSin_ = std::sin(stepAngle);
        stepCos_ = std::cos(stepAngle);
        stepPhasePerUnit_ = request.phasePerUnit;
    }
    const double ss = stepSin_;
    const double cs = stepCos_;
    SubcarrierRotation rotation;
    for (std::size_t i = 0; i < 59; ++i) {
        for (std::size_t k = 0; k < 2; ++k) {
            rotation.sines[k][i] = s[k];
            rotation.cosines[k][i] = c[k];
        }
        const Doubles2 sNext = s * cs + c * ss;
        c = c * cs - s * ss;
        s = sNext;
    }
    return rotation;
}

}  // namespace quorvix
