#include "decode/LineDecoder.h"

#include "decode/PictureGeometry.h"

namespace quorvix {

namespace {

// The samples stay as the packet carries them, each byte XORed with its index (the whole
// byte, before any nibble is taken apart); reading unpacks them with the scale byte.
void storeSamples(LineRecord& record, LinePacket packet, bool fourBit) {
    record.packed.scale = packet.scale();
    record.packed.fourBit = fourBit ? 1 : 0;
    for (int i = 0; i < kSamplesPerLine; ++i) {
        record.packed.codes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(packet.sampleByte(i) ^ i);
    }
}

}  // namespace

bool decodeLinePacket(LineDecoder& decoder, LinePacket packet, const PacketPlace& place) {
    buildSineTable(decoder.sine);
    const std::uint8_t flags = packet.flags();
    const std::uint16_t burstWord = packet.burstWord();
    const TrackedPhase tracked =
        decoder.tracker.track(burstWord, (flags & kFlagPeriodStep) != 0, place.linePeriodOffset);
    if (!decoder.store.allocate()) {
        return false;
    }
    const std::int32_t slot = place.slot;
    const std::int32_t line = place.lineInField;
    if (line < 0 || line >= LineStore::kLines) {
        return true;
    }
    LineRecord& record = decoder.store.at(slot, line);
    record.vSwitch = tracked.vSwitch;
    record.packetBit3 = (flags >> 3) & 1;
    record.hasBurst = burstWord != kNoBurst ? 1 : 0;
    record.samplePosition = place.samplePosition;
    record.burstPhase = tracked.burstPhase;
    record.row = pictureRow(slot & 1, line);
    storeSamples(record, packet, decoder.secondSetOffset != 0);
    return true;
}

}  // namespace quorvix
