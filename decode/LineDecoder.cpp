#include "decode/LineDecoder.h"

#include <cstring>

#include "base/Vectors.h"
#include "decode/PictureGeometry.h"

namespace quorvix {

namespace {

// The samples stay as the packet carries them, each byte XORed with its index (the whole
// byte, before any nibble is taken apart); reading unpacks them with the scale byte. Sixteen
// bytes at a time: blocks at 0, 16, 32 and 43, the last overlapping the one before.
void storeSamples(LineRecord& record, LinePacket packet, bool fourBit) {
    constexpr Bytes16 kIndices{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    record.packed.scale = packet.scale();
    record.packed.fourBit = fourBit ? 1 : 0;
    const std::span<const std::uint8_t, kSamplesPerLine> sampleBytes = packet.sampleBytes();
    for (const int first : {0, 16, 32, kSamplesPerLine - 16}) {
        Bytes16 bytes;
        std::memcpy(&bytes, sampleBytes.data() + first, sizeof bytes);
        bytes ^= kIndices + static_cast<std::uint8_t>(first);
        std::memcpy(record.packed.codes.data() + first, &bytes, sizeof bytes);
    }
}

}  // namespace

std::unique_ptr<LineDecoder> LineDecoder::create(std::int32_t secondSetOffset) {
    std::unique_ptr<LineDecoder> decoder(new LineDecoder(secondSetOffset));
    if (!decoder->store.allocate()) return nullptr;
    buildSineTable(decoder->sine);
    return decoder;
}

void decodeLinePacket(LineDecoder& decoder, LinePacket packet, const PacketPlace& place) {
    const std::uint8_t flags = packet.flags();
    const std::uint16_t burstWord = packet.burstWord();
    const TrackedPhase tracked =
        decoder.tracker.track(burstWord, (flags & kFlagPeriodStep) != 0, place.linePeriodOffset);
    const std::int32_t slot = place.slot;
    const std::int32_t line = place.lineInField;
    if (line < 0 || line >= LineStore::kLines) return;
    LineRecord& record = decoder.store.at(slot, line);
    record.vSwitch = tracked.vSwitch;
    record.packetBit3 = (flags >> 3) & 1;
    record.hasBurst = burstWord != kNoBurst ? 1 : 0;
    record.samplePosition = place.samplePosition;
    record.burstPhase = tracked.burstPhase;
    record.row = pictureRow(slot & 1, line);
    storeSamples(record, packet, decoder.secondSetOffset != 0);
}

}  // namespace quorvix
