#include "tests/render/mode6/Mode6Fixture.h"

namespace quorvix::test {

namespace {
std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}
}  // namespace

LineRecord madeUpLine(std::int32_t slot, std::int32_t line, std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + static_cast<std::uint32_t>(slot) * 40503u +
                          static_cast<std::uint32_t>(line) * 977u;
    LineRecord record;
    record.vSwitch = static_cast<std::uint8_t>(line & 1);
    record.hasBurst = 1;
    record.samplePosition = static_cast<std::uint8_t>((slot * 13) & 31);
    record.burstPhase = static_cast<std::int16_t>(nextRandom(state));
    record.row = (slot & 1) + line * 2 - 44;
    for (std::size_t k = 0; k < record.samples.size(); ++k) {
        record.samples[k] = static_cast<std::uint16_t>(1500 + nextRandom(state) % 1500);
        record.samples2[k] = static_cast<std::uint16_t>(1500 + nextRandom(state) % 1500);
    }
    return record;
}

void StoredFields::fill(std::int32_t first, std::int32_t last, std::uint32_t seed) {
    for (std::int32_t slot = first; slot <= last; ++slot) {
        for (std::int32_t line = 0; line < LineStore::kLines; ++line) {
            decoder.store.at(slot, line) = madeUpLine(slot, line, seed);
        }
    }
}

}  // namespace quorvix::test
