/*
 * Moves the device's status words between packet bytes and DeviceStatus, in both directions. One
 * offset table, forEachWord, drives both: update passes it a reader and writeStatusBlock a writer,
 * and the overloads of readWord and writeWord pick the encoding from the field's type.
 */
#include "decode/DeviceStatus.h"

#include <algorithm>

#include "base/LittleEndian.h"

namespace quorvix {

namespace {

// The words of the block and where they lie, the one description that reading and writing
// share: little-endian int32 words, but samplePosition is one byte.
template <class Status, class Word>
void forEachWord(Status& status, Word&& word) {
    word(std::size_t{8}, status.fieldNumber);
    // The uint8_t field selects the one-byte overloads, so bytes 13 to 15 are neither decoded nor
    // written.
    word(std::size_t{12}, status.samplePosition);
    word(std::size_t{16}, status.overrunCount);
    word(std::size_t{28}, status.hsyncMin);
    word(std::size_t{32}, status.hsyncThreshold);
    word(std::size_t{36}, status.linePeriodOffset);
    word(std::size_t{44}, status.refBlank);
    // Ends at byte 51; an int32 word placed above offset 56 would run past the 60 bytes update
    // keeps.
    word(std::size_t{48}, status.burstPower);
}

std::int32_t int32At(const std::uint8_t* block, std::size_t offset) {
    return static_cast<std::int32_t>(getLittleEndian32(block + offset));
}

void readWord(const std::uint8_t* block, std::size_t offset, std::int32_t& word) { word = int32At(block, offset); }
void readWord(const std::uint8_t* block, std::size_t offset, std::uint8_t& word) { word = block[offset]; }
void readWord(const std::uint8_t* block, std::size_t offset, std::atomic<std::int32_t>& word) {
    // Relaxed order gives other threads a whole word, but does not order the other fields with it.
    word.store(int32At(block, offset), std::memory_order_relaxed);
}

void writeWord(std::uint8_t* block, std::size_t offset, const std::int32_t& word) {
    putLittleEndian32(block + offset, static_cast<std::uint32_t>(word));
}
void writeWord(std::uint8_t* block, std::size_t offset, const std::uint8_t& word) { block[offset] = word; }
void writeWord(std::uint8_t* block, std::size_t offset, const std::atomic<std::int32_t>& word) {
    writeWord(block, offset, word.load(std::memory_order_relaxed));
}

}  // namespace

void DeviceStatus::update(LinePacket packet) {
    std::copy_n(packet.bytes.begin(), kStatusBytes, bytes.begin());
    // Decodes from the stored copy, so the copy has to come first.
    forEachWord(*this, [this](std::size_t offset, auto& word) { readWord(bytes.data(), offset, word); });
}

void writeStatusBlock(const DeviceStatus& status, std::span<std::uint8_t, kPacketBytes> packet) {
    forEachWord(status, [packet](std::size_t offset, const auto& word) { writeWord(packet.data(), offset, word); });
}

}  // namespace quorvix
