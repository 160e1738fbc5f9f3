#pragma once
// Made-up fields for the adaptive picture's tests: every sample follows the model
// value = Y + U a + V b of a scene given as a function of row and column, at the positions of
// mode 6's schedule (first set at 18, 20, 26 or 28 as the field number runs, the second 15
// before), with a colour phase that turns half a cycle every four fields, as the subcarrier's
// does at one position.
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

#include "render/AdaptiveField.h"

namespace quorvix::test {

struct SceneValue {
    double y = 0.0, u = 0.0, v = 0.0;
};
using MadeUpScene = std::function<SceneValue(std::int32_t row, std::int32_t column)>;

inline std::int32_t sixPosition(std::int64_t field) {
    static constexpr std::int32_t kPositions[4] = {18, 20, 26, 28};
    return kPositions[((field - 1) % 4 + 4) % 4];
}

// Field `index` (its parity the field's) of `scene`, quantised in steps of `step`.
inline AdaptiveField madeUpField(const AdaptivePattern& pattern, std::int64_t index, const MadeUpScene& scene,
                                 double step = 16.0) {
    AdaptiveField field;
    field.index = index;
    field.parity = static_cast<std::int32_t>(index & 1);
    field.slot = static_cast<std::int32_t>(index & 0x1FF);
    const std::int32_t sp = sixPosition(index);
    for (std::int32_t line = 0; line < kFieldLines; ++line) {
        field.present[static_cast<std::size_t>(line)] = true;
        const std::int32_t row = pictureRow(field.parity, line + kFirstPictureLine);
        for (std::int32_t set = 0; set < 2; ++set)
            for (std::int32_t i = 0; i < kSamplesPerLine; ++i) {
                AdaptiveSample& s = field.lines[static_cast<std::size_t>(line)][static_cast<std::size_t>(set * kSamplesPerLine + i)];
                const std::int32_t column = sp - 15 * set + 32 * i;
                const double phase =
                    2.0 * std::numbers::pi * (0.123 * column + 0.31 * line + 0.5 * static_cast<double>((index / 4) % 2));
                s.a = std::sin(phase);
                s.b = std::cos(phase);
                const SceneValue v = scene(row, column);
                s.value = step * std::round((v.y + v.u * s.a + v.v * s.b) / step);
                s.q2 = step * step;
                s.cell = pattern.cellOf(field.parity, column);
            }
    }
    return field;
}

}  // namespace quorvix::test
