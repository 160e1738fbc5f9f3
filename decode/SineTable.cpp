/*
 * Tabulates one sine period in 4096 steps and reads sine and cosine from it by wrapped 16-bit
 * phase; buildSineTable must run before either lookup.
 */
#include "decode/SineTable.h"

#include <cmath>

namespace quorvix {

void buildSineTable(SineTable& table) {
    if (table.filled) {
        return;
    }
    // pi to eleven decimals, as the recorded pictures were made with it.
    for (std::size_t k = 0; k < table.entries.size(); ++k) {
        table.entries[k] = std::sin((static_cast<double>(2 * k) * 3.14159265358) * 0.000244140625);
    }
    // Needs the finished sines: k = 0 already reads entry 1024.
    for (std::size_t k = 0; k < table.entries.size(); ++k) {
        table.sineCosine[k] = {table.entries[k], table.entries[(k + 1024) % table.entries.size()]};
    }
    table.filled = true;
}

double sinLookup(const SineTable& table, std::int32_t phase) {
    return table.entries[(static_cast<std::uint32_t>(phase) & 0xFFFFu) >> 4];
}

double cosLookup(const SineTable& table, std::int32_t phase) {
    // A quarter turn is 16384 units, so phase -16384 wraps to entry 0.
    return table.entries[((static_cast<std::uint32_t>(phase) + 16384u) & 0xFFFFu) >> 4];
}

}  // namespace quorvix
