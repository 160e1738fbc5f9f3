/*
 * Fills a decoder's line store with repeatable made-up lines: the pseudo-random values of a record
 * depend on slot, line and seed alone, so fills in any order agree.
 */
#include "tests/render/mode6/Mode6Fixture.h"

namespace quorvix::test {

namespace {
std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods (bit 0 merely alternates), so
    // they are dropped.
    return state >> 8;
}
}  // namespace

LineRecord madeUpLine(std::int32_t slot, std::int32_t line, std::uint32_t seed, bool fourBit) {
    std::uint32_t state = seed * 2654435761u + static_cast<std::uint32_t>(slot) * 40503u +
                          static_cast<std::uint32_t>(line) * 977u;
    LineRecord record;
    record.vSwitch = static_cast<std::uint8_t>(line & 1);
    record.hasBurst = 1;
    record.samplePosition = static_cast<std::uint8_t>((slot * 13) & 31);
    record.burstPhase = static_cast<std::int16_t>(nextRandom(state));
    record.row = (slot & 1) + line * 2 - 44;
    // Gain 6, offset 1536: 4-bit samples of 1536..2976, 8-bit ones of 1536..3066.
    record.packed.fourBit = fourBit ? 1 : 0;
    record.packed.scale = 0x66;
    for (std::uint8_t& code : record.packed.codes) code = static_cast<std::uint8_t>(nextRandom(state));
    return record;
}

void StoredFields::fill(std::int32_t first, std::int32_t last, std::uint32_t seed) {
    for (std::int32_t slot = first; slot <= last; ++slot) {
        for (std::int32_t line = 0; line < LineStore::kLines; ++line) {
            // A non-zero secondSetOffset selects 4-bit samples, zero 8-bit ones.
            decoder.store.at(slot, line) = madeUpLine(slot, line, seed, decoder.secondSetOffset != 0);
        }
    }
}

}  // namespace quorvix::test
