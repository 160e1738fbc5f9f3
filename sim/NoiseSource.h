#pragma once
// The device's random source: Gaussian ADC noise and the chance of lost lines and bursts.
// A small xoshiro256** generator, seeded by splitmix64, with the ziggurat method for normals
// (one 64-bit draw for almost every normal: the noise goes on every sample of every line).
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace quorvix {

class NoiseSource {
public:
    explicit NoiseSource(std::uint64_t seed) {
        for (auto& word : state_.s) {
            seed += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
    }

    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(state_.next() >> 11) * 0x1.0p-53; }

    // Standard normal: the density cut into 128 layers of equal area (the lowest one with
    // the tail beyond kTailStart); a point uniform in a layer's box lies under the density
    // at once 99 % of the time. The layer comes from the low 7 bits of the draw, the
    // position from its top 53, so the two are independent.
    double gaussian() {
        const Point p = state_.point();
        return inInnerBox(p) ? innerNormal(p) : gaussianBeyondBox(p);
    }

    // values[i] += scale * gaussian() for i = 0, 1, ...: the same draws in the same order, with
    // the generator's state kept in registers from one draw to the next, not in the object.
    void addGaussians(std::span<double> values, double scale) {
        Xoshiro state = state_;
        for (double& v : values) {
            const Point p = state.point();
            if (inInnerBox(p)) [[likely]] {
                v += scale * innerNormal(p);
            } else {
                state_ = state;
                v += scale * gaussianBeyondBox(p);
                state = state_;
            }
        }
        state_ = state;
    }

private:
    static constexpr double kTailStart = 3.442619855899;
    static constexpr double kLayerArea = 9.91256303526217e-3;

    // x[i]: the right edge of layer i's box (x[0] that of the lowest box stretched to hold
    // the tail's area), x[128] = 0; ratio[i] = x[i + 1] / x[i], where the box lies wholly
    // under the density.
    struct Ziggurat {
        std::array<double, 129> x{};
        std::array<double, 128> ratio{};
        Ziggurat() {
            double f = std::exp(-0.5 * kTailStart * kTailStart);
            x[0] = kLayerArea / f;
            x[1] = kTailStart;
            for (std::size_t i = 2; i < 128; ++i) {
                x[i] = std::sqrt(-2.0 * std::log(kLayerArea / x[i - 1] + f));
                f = std::exp(-0.5 * x[i] * x[i]);
            }
            x[128] = 0.0;
            for (std::size_t i = 0; i < 128; ++i) ratio[i] = x[i + 1] / x[i];
        }
    };

    // A point of a layer's box: the layer, and the position in [-1, 1) of its width.
    struct Point {
        std::size_t layer;
        double u;
    };

    // xoshiro256**, and a box point from one of its draws.
    struct Xoshiro {
        std::uint64_t s[4]{};

        static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
        std::uint64_t next() {
            const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
            const std::uint64_t t = s[1] << 17;
            s[2] ^= s[0];
            s[3] ^= s[1];
            s[1] ^= s[2];
            s[0] ^= s[3];
            s[2] ^= t;
            s[3] = rotl(s[3], 45);
            return result;
        }
        Point point() {
            const std::uint64_t bits = next();
            return {bits & 127, static_cast<double>(bits >> 11) * 0x1.0p-52 - 1.0};
        }
    };

    bool inInnerBox(const Point& p) const { return std::abs(p.u) < ziggurat_.ratio[p.layer]; }
    double innerNormal(const Point& p) const { return p.u * ziggurat_.x[p.layer]; }

    // The rest of gaussian() for a point outside its layer's inner box: out of line, so that
    // the common case is small enough to inline into the loop over a line's samples.
    [[gnu::noinline]] double gaussianBeyondBox(Point p) {
        const Ziggurat& z = ziggurat_;
        while (true) {
            if (p.layer == 0) return p.u < 0.0 ? -tail() : tail();
            const double x = p.u * z.x[p.layer];
            const double above = std::exp(-0.5 * (z.x[p.layer] * z.x[p.layer] - x * x));          // f(x_i) / f(x)
            const double below = std::exp(-0.5 * (z.x[p.layer + 1] * z.x[p.layer + 1] - x * x));  // f(x_i+1) / f(x)
            if (below + uniform() * (above - below) < 1.0) return x;
            p = state_.point();
            if (inInnerBox(p)) return innerNormal(p);
        }
    }
    // |z| beyond kTailStart, by Marsaglia's exponential rejection.
    double tail() {
        while (true) {
            const double a = -std::log(1.0 - uniform()) / kTailStart;
            const double b = -std::log(1.0 - uniform());
            if (b + b >= a * a) return kTailStart + a;
        }
    }

    Xoshiro state_;
    Ziggurat ziggurat_;
};

}  // namespace quorvix
