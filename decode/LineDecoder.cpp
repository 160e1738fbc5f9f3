#include "decode/LineDecoder.h"

#include "decode/PictureGeometry.h"

namespace quorvix {

namespace {

// Gain and offset from the scale byte, then each byte XORed with its index (the whole
// byte, before the nibbles are taken apart).
void unpackSamples(LineRecord& record, LinePacket packet, bool fourBit) {
    const std::uint32_t gainCode = static_cast<std::uint32_t>(packet.scale()) >> 4;
    const std::uint32_t gain = gainCode == 0 ? 16 : gainCode;
    const std::uint32_t offset = (static_cast<std::uint32_t>(packet.scale()) & 0x0F) * 256;
    for (int i = 0; i < kSamplesPerLine; ++i) {
        const std::uint32_t code = static_cast<std::uint32_t>(packet.sampleByte(i) ^ static_cast<std::uint8_t>(i));
        const auto index = static_cast<std::size_t>(i);
        if (fourBit) {
            record.samples[index] = static_cast<std::uint16_t>((code & 0x0F) * 16 * gain + offset);
            record.samples2[index] = static_cast<std::uint16_t>((code & 0xF0) * gain + offset);
        } else {
            record.samples[index] = static_cast<std::uint16_t>(code * gain + offset);
        }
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
    unpackSamples(record, packet, decoder.secondSetOffset != 0);
    return true;
}

}  // namespace quorvix
