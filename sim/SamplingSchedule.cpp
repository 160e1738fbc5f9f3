#include "sim/SamplingSchedule.h"

#include "base/IntegerArithmetic.h"

namespace quorvix {

// Phase relations (at equal sp): fields 4 apart differ by 180.00 deg of subcarrier, 8 apart
// by 0, odd -> next even field (312 lines) by 179.71, even -> next odd (313 lines) by 90.29;
// each position unit adds 44.34 deg, so +2 units add +88.7 deg and -6 units -94.0 deg.
// Every schedule keeps sp equal within the renderers' pairs (L0/L2, L1/L3), so the pair
// differences cancel luma and sit 180 deg apart, and moves L1 against L0 by +2 units (or
// -6), which puts the two pair midpoints about 90 deg apart for the chroma solve.
int samplePosition(std::int32_t mode, std::int64_t field) {
    const std::int64_t g = floorDiv(field, 8);       // block of 8 fields
    const std::int64_t j = floorMod(field, 4) >> 1;  // 0 for F mod 4 in {0, 1}, 1 for {2, 3}
    const std::int64_t h = floorDiv(field - 1, 8);   // block of the odd-led groups
    const std::int64_t q = floorMod(field - 1, 4);
    switch (mode) {
        case 1:
            // Records r, r+8 | r+4, r+12 (r mod 8 < 4): pairs four fields apart share g and j;
            // the next block adds 2 units. 16 even positions per parity in 64 fields: 944 columns.
            return static_cast<int>(floorMod(2 * g + 16 * j, 32));
        case 2:
            // As mode 1, two 4-bit sets at sp and sp - 16: sp = 16..30 puts the first set on
            // positions 16..1887 and the second on 0..1871, never negative. L1 - L0 is +2, or
            // -6 where g mod 4 wraps from 3 to 0.
            return static_cast<int>(16 + 2 * floorMod(g, 4) + 8 * j);
        case 3: {
            // Groups {8m+1, 8m+2, 8m+5, 8m+6} and {8m+3, 8m+4, 8m+7, 8m+8}: the fields four
            // apart (the pairs) share q's position; odd -> even adds 2. Odd fields sit on
            // sp = 0 mod 4, even ones on 2 mod 4: each row takes half its columns from its own
            // field and half from the field above.
            static constexpr int step[4] = {0, 2, 4, 6};
            return static_cast<int>(16 + step[q] + 8 * floorMod(h, 2));
        }
        case 4: {
            // Records r, r+1, r+4, r+5 (r mod 8 = 1 or 3): odd -> even adds 2; odd fields write
            // pixel columns 0, 2, 4, 6 (mod 8) of the divisor 4, even fields 1, 3, 5, 7.
            static constexpr int step[4] = {2, 4, 10, 12};
            return static_cast<int>(step[q] + 16 * floorMod(h, 2));
        }
        case 5:
        case 6: {
            // Records r, r+1, r+4, r+5 for every odd r: the groups overlap, so sp may depend on
            // F mod 4 only. With the second set at sp - 15 the eight column classes are covered
            // in 8 fields, and sp >= 18 keeps the second set off negative positions.
            static constexpr int step[4] = {18, 20, 26, 28};
            return step[q];
        }
        default:
            // Mode 0 and any other: per parity all 32 positions in 128 fields; L1 is the next
            // block (+2 units; 30/31 -> 0/1 is corrected by a whole step, d = +1).
            return static_cast<int>(floorMod(2 * g + j, 32));
    }
}

}  // namespace quorvix
