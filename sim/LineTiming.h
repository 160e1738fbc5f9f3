#pragma once
// The device's line timing against the source's timebase. The source's line n starts at
// T_n = n * 2304 / (1 + e) position units; the device starts line n at the whole unit t_n,
// announces a period step st_n of +-1 and samples on the grid u_n = t_n + (st_{n-2} == -1).
// The steps keep u_n on T_n with no constant offset: a sub-unit offset would shift the
// whole decoded picture against its true position.
#include <cstdint>

namespace quorvix {

inline constexpr std::int64_t kNominalLine = 2304;  // position units, 64 us

class LineTiming {
public:
    // Starts at global line `firstLine` with st_{n0-2} = -1, st_{n0-1} = +1 and
    // t_{n0} = round(T_{n0}) - 1, so that u_{n0} = round(T_{n0}).
    LineTiming(double epsPpm, std::int64_t firstLine);

    std::int64_t line() const { return n_; }
    std::int64_t start() const { return t_; }                               // t_n
    std::int64_t gridStart() const { return t_ + (stepBefore2_ < 0 ? 1 : 0); }  // u_n
    std::int64_t nextStart() const { return t_ + period_ + stepBefore1_; }  // t_{n+1}, the packet's ready time
    int step() const { return step_; }                                      // st_n
    // u_n - T_n, in position units: the fraction every sample of the line shares.
    double gridError() const { return gridErrorOf(gridStart(), n_); }
    // T_n, the source's sync, position units.
    double sourceStart() const { return static_cast<double>(kNominalLine * n_) - static_cast<double>(n_) * shortfall_; }
    // linePeriodOffset o = round(Tl - 2304), sent in every status block.
    std::int32_t periodOffset() const { return static_cast<std::int32_t>(period_ - kNominalLine); }

    void advance();

private:
    double gridErrorOf(std::int64_t u, std::int64_t n) const {
        return static_cast<double>(u - kNominalLine * n) + static_cast<double>(n) * shortfall_;
    }
    int chooseStep() const;

    double shortfall_;        // 2304 - Tl = 2304 e / (1 + e): T_n = 2304 n - n * shortfall
    std::int64_t period_;     // 2304 + o
    std::int64_t n_;
    std::int64_t t_;
    int stepBefore2_ = -1;    // st_{n-2}
    int stepBefore1_ = +1;    // st_{n-1}
    int step_ = -1;           // st_n
};

}  // namespace quorvix
