#include "sim/LineTiming.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace quorvix {

LineTiming::LineTiming(double epsPpm, std::int64_t firstLine) : n_(firstLine) {
    const double e = epsPpm * 1e-6;
    shortfall_ = static_cast<double>(kNominalLine) * e / (1.0 + e);
    period_ = kNominalLine + static_cast<std::int64_t>(std::floor(-shortfall_ + 0.5));
    // round(T_n0) = 2304 n0 + round(-n0 * shortfall), exact in whole units.
    const auto roundedStart =
        kNominalLine * n_ + static_cast<std::int64_t>(std::floor(-static_cast<double>(n_) * shortfall_ + 0.5));
    t_ = roundedStart - 1;
    step_ = chooseStep();
}

// Picks st_n to minimise e_{n+2}^2 + min over st_{n+1} of e_{n+3}^2 (ties: -1). Looking one
// step further than "bring u_{n+2} nearest T_{n+2}" keeps the mean of e at 0: after a +1 step
// the grid can only stay or move on, after a -1 step only stay or move back.
int LineTiming::chooseStep() const {
    const std::int64_t next = nextStart();  // t_{n+1}
    double best = 0.0;
    int bestStep = 0;
    for (const int s : {-1, +1}) {
        const std::int64_t u2 = next + period_ + (s > 0 ? 1 : 0);
        const std::int64_t t2 = next + period_ + s;
        const double e2 = gridErrorOf(u2, n_ + 2);
        const double e3a = gridErrorOf(t2 + period_, n_ + 3);
        const double e3b = gridErrorOf(t2 + period_ + 1, n_ + 3);
        const double cost = e2 * e2 + std::min(e3a * e3a, e3b * e3b);
        if (bestStep == 0 || cost < best) {
            best = cost;
            bestStep = s;
        }
    }
    return bestStep;
}

void LineTiming::advance() {
    t_ = nextStart();
    stepBefore2_ = stepBefore1_;
    stepBefore1_ = step_;
    ++n_;
    step_ = chooseStep();
}

}  // namespace quorvix
