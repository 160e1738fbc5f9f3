#pragma once
// The ring of 512 field slots x 320 lines of decoded line records.
#include <cstdint>
#include <cstddef>
#include <memory>

#include "decode/LineRecord.h"

namespace quorvix {

class LineStore {
public:
    static constexpr std::int32_t kSlots = 512;
    static constexpr std::int32_t kLines = 320;
    // The slot of a field number, or of a slot some fields before or after another: the ring
    // wraps at kSlots (a power of two).
    static constexpr std::int32_t wrapSlot(std::int32_t slot) { return slot & (kSlots - 1); }

    // Allocates and zeroes the block on the first call; false when it cannot be had.
    bool allocate();
    bool allocated() const { return records_ != nullptr; }

    LineRecord& at(std::int32_t slot, std::int32_t line) { return records_[index(slot, line)]; }
    const LineRecord& at(std::int32_t slot, std::int32_t line) const { return records_[index(slot, line)]; }

private:
    static std::size_t index(std::int32_t slot, std::int32_t line) {
        return static_cast<std::size_t>(wrapSlot(slot)) * kLines + static_cast<std::size_t>(line);
    }
    static std::size_t blockBytes();
    // One mapping of its own, whose pages the system hands over zeroed.
    struct FreeBlock {
        void operator()(LineRecord* block) const;
    };
    std::unique_ptr<LineRecord[], FreeBlock> records_;
};

}  // namespace quorvix
