#pragma once
// 4096 sine values indexed by the top 12 bits of a 16-bit phase.
#include <array>
#include <cstdint>

namespace quorvix {

struct SineTable {
    std::array<double, 4096> entries{};
    // entries[i] and entries[(i + 1024) mod 4096], the sine and cosine of one phase side by
    // side: the colour solve reads both of a phase with one load.
    std::array<std::array<double, 2>, 4096> sineCosine{};
    bool filled = false;
};

void buildSineTable(SineTable& table);
double sinLookup(const SineTable& table, std::int32_t phase);
double cosLookup(const SineTable& table, std::int32_t phase);

}  // namespace quorvix
