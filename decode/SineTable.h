#pragma once
// 4096 sine values indexed by the top 12 bits of a 16-bit phase.
#include <array>
#include <cstdint>

namespace quorvix {

struct SineTable {
    std::array<double, 4096> entries{};
    bool filled = false;
};

void buildSineTable(SineTable& table);
double sinLookup(const SineTable& table, std::int32_t phase);
double cosLookup(const SineTable& table, std::int32_t phase);

}  // namespace quorvix
