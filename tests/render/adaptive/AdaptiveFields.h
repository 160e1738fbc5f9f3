#pragma once
// Made-up fields for the adaptive picture's tests: every sample follows the model
// value = Y + U a + V b of a scene given as a function of row and column, at the positions of
// mode 6's schedule (first set at 18, 20, 26 or 28 as the field number runs, the second 15
// before), with a colour phase that turns half a cycle every four fields, as the subcarrier's
// does at one position.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

#include "render/AdaptiveField.h"

namespace quorvix::test {

struct SceneValue {
    double y = 0.0, u = 0.0, v = 0.0;
};
using MadeUpScene = std::function<SceneValue(std::int32_t row, std::int32_t column)>;

// Sine and cosine of k sixteenths of a cycle, written out, so that the made-up fields are the
// same on every machine (no library's sine in them).
inline constexpr std::array<std::array<double, 2>, 16> kDirections{{
    {0.0, 1.0},
    {0.3826834323650898, 0.9238795325112867},
    {0.7071067811865475, 0.7071067811865476},
    {0.9238795325112867, 0.38268343236508984},
    {1.0, 6.123233995736766e-17},
    {0.9238795325112867, -0.3826834323650897},
    {0.7071067811865476, -0.7071067811865475},
    {0.3826834323650899, -0.9238795325112867},
    {1.2246467991473532e-16, -1.0},
    {-0.38268343236508967, -0.9238795325112868},
    {-0.7071067811865475, -0.7071067811865477},
    {-0.9238795325112865, -0.38268343236509034},
    {-1.0, -1.8369701987210297e-16},
    {-0.9238795325112866, 0.38268343236509},
    {-0.7071067811865477, 0.7071067811865474},
    {-0.3826834323650904, 0.9238795325112865},
}};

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
        AdaptiveLine& out = field.lines[static_cast<std::size_t>(line)];
        out.present = true;
        out.q2 = step * step;
        const std::int32_t row = pictureRow(field.parity, line + kFirstPictureLine);
        for (std::int32_t set = 0; set < 2; ++set) {
            const auto s = static_cast<std::size_t>(set);
            out.cells[s] = pattern.cellRunOf(field.parity, sp - 15 * set);
            for (std::int32_t i = 0; i < kSamplesPerLine; ++i) {
                const auto at = static_cast<std::size_t>(kSetPad + i);
                const std::int32_t column = sp - 15 * set + 32 * i;
                // Half a cycle on every four fields.
                const auto k = static_cast<std::size_t>((3 * column + 5 * line + 8 * ((index / 4) % 2)) % 16);
                out.a[s][at] = kDirections[k][0];
                out.b[s][at] = kDirections[k][1];
                const SceneValue v = scene(row, column);
                out.value[s][at] = step * std::floor((v.y + v.u * out.a[s][at] + v.v * out.b[s][at]) / step + 0.5);
            }
        }
    }
    return field;
}

}  // namespace quorvix::test
