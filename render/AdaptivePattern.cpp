#include "render/AdaptivePattern.h"

#include <cstdlib>

namespace quorvix {

// Odd fields (odd rows) of mode 6 sample at 18 or 26 and 15 before, even ones at 20 or 28;
// mode 3's odd fields at 16 to 28 and 16 before, even ones at 18 to 30.
const AdaptivePattern kSixPattern{4, {{{5, 13, 20, 28}, {3, 11, 18, 26}}}, 472, 4};
const AdaptivePattern kThreePattern{8, {{{2, 6, 10, 14, 18, 22, 26, 30}, {0, 4, 8, 12, 16, 20, 24, 28}}}, 944, 2};

const AdaptivePattern* adaptivePattern(std::int32_t runMode) {
    if (runMode == 6) return &kSixPattern;
    if (runMode == 3) return &kThreePattern;
    return nullptr;
}

namespace {

// The nearest class and the block it lies in relative to the column's own: -1, 0 or +1.
struct Nearest {
    std::int32_t cls;
    std::int32_t block;
};

Nearest nearestClass(const AdaptivePattern& pattern, std::int32_t parity, std::int32_t columnIn32) {
    Nearest best{0, 0};
    std::int32_t bestDistance = 64;
    for (std::int32_t c = 0; c < pattern.classes; ++c) {
        const std::int32_t at = pattern.column[static_cast<std::size_t>(parity)][static_cast<std::size_t>(c)];
        for (std::int32_t block = -1; block <= 1; ++block) {
            const std::int32_t distance = std::abs(at + 32 * block - columnIn32);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = {c, block};
            }
        }
    }
    return best;
}

}  // namespace

std::int32_t AdaptivePattern::classOf(std::int32_t parity, std::int32_t columnIn32) const {
    return nearestClass(*this, parity, columnIn32).cls;
}

CellRun AdaptivePattern::cellRunOf(std::int32_t parity, std::int32_t x) const {
    const std::int32_t block = x >= 0 ? x / 32 : -((31 - x) / 32);
    const Nearest nearest = nearestClass(*this, parity, x - 32 * block);
    return {nearest.cls, block + nearest.block};
}

std::int32_t AdaptivePattern::cellOf(std::int32_t parity, std::int32_t x) const {
    const CellRun run = cellRunOf(parity, x);
    if (run.firstBlock < 0 || run.firstBlock >= kSamplesPerLine) return -1;
    return run.firstBlock * classes + run.cls;
}

}  // namespace quorvix
