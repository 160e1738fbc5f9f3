/*
 * Plain loops on the calling thread, so a slow sink delays the ones after it.
 */
#include "base/PictureSink.h"

namespace quorvix {

void PictureSinks::begin(const Picture& picture) {
    for (PictureSink* sink : sinks_) sink->begin(picture);
}

void PictureSinks::present(const Presented& presented) {
    for (PictureSink* sink : sinks_) sink->present(presented);
}

bool PictureSinks::finish(const Picture* last, std::uint64_t streamSlot) {
    bool whole = true;
    // The call stands left of &&, so an earlier false cannot skip it.
    for (PictureSink* sink : sinks_) whole = sink->finish(last, streamSlot) && whole;
    return whole;
}

}  // namespace quorvix
