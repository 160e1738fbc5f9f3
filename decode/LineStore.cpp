#include "decode/LineStore.h"

#include <sys/mman.h>

#include <cstdint>
#include <type_traits>

namespace quorvix {

// Zero bytes are a valid record (all fields 0, no sample view), and the record needs no
// constructor, so the block can come zeroed from the system.
static_assert(std::is_trivially_copyable_v<LineRecord> && std::is_trivially_destructible_v<LineRecord>);
// The store's size is part of the memory budget: 512 x 320 records of at most 96 bytes.
static_assert(sizeof(LineRecord) <= 96);

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

std::size_t LineStore::blockBytes() {
    return static_cast<std::size_t>(kSlots) * static_cast<std::size_t>(kLines) * sizeof(LineRecord);
}

bool LineStore::allocate() {
    if (records_ != nullptr) return true;
    // Anonymous pages come zeroed. The block is placed on a 2 MiB boundary and offered huge
    // pages: the decoder writes it once over, and 4 KiB pages would cost thousands of faults.
    const std::size_t bytes = blockBytes();
    void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + bytes), start + kHugePage - aligned);
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    records_.reset(reinterpret_cast<LineRecord*>(aligned));
    return true;
}

void LineStore::FreeBlock::operator()(LineRecord* block) const { munmap(block, blockBytes()); }

}  // namespace quorvix
