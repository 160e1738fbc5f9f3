#include "decode/LineStore.h"

#include <type_traits>

namespace quorvix {

// Zero bytes are a valid record (all fields 0, no sample view), and the record needs no
// constructor, so the block can come zeroed from calloc.
static_assert(std::is_trivially_copyable_v<LineRecord> && std::is_trivially_destructible_v<LineRecord>);

bool LineStore::allocate() {
    if (records_ == nullptr) {
        const auto count = static_cast<std::size_t>(kSlots) * static_cast<std::size_t>(kLines);
        records_.reset(static_cast<LineRecord*>(std::calloc(count, sizeof(LineRecord))));
    }
    return records_ != nullptr;
}

}  // namespace quorvix
