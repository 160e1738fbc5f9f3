/*
 * Builds mode 6's window and its pipeline on the first packet, then stores each packet and lets
 * the pipeline act on it.
 */
#include "render/Mode6Pipeline.h"
#include "render/Renderer.h"

namespace quorvix {

bool Renderer::renderMode6(LinePacket packet, const PacketPlace& place) {
    if (!imageWindow_) {
        // The picture is shown at twice its width.
        imageWindow_ = std::make_unique<ImageWindow>(backend_, settings_.runMode, 472, 573, "0.04 s", 944, 573);
        mode6_ = std::make_unique<Mode6Pipeline>(decoder_, live_, settings_.adjust, *imageWindow_, console_,
                                                 timeAccumulator_,
                                                 Mode6Options{.deterministic = settings_.deterministic});
    }
    // A failed store returns before afterStore, so the pipeline is not told of a line that was not
    // stored.
    if (!storeLine(packet, place)) return false;
    mode6_->afterStore(place);
    return true;
}

}  // namespace quorvix
