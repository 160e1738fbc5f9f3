/*
 * Chooses the headless or the Qt backend: --headless is tested first, so such a run never probes a
 * display, and the probe is a local that outlives the QtBackend's construction.
 */
#include "display/Backends.h"

#include "display/DisplayProbe.h"
#include "display/HeadlessBackend.h"
#include "display/QtBackend.h"

namespace quorvix {

std::unique_ptr<DisplayBackend> openDisplayBackend(DisplayOptions options, Console& console, Console& errors) {
    if (options.headless) return std::make_unique<HeadlessBackend>();
    const DisplayProbe probe;  // held until the Qt application has its own connection
    if (!probe.available()) {
        errors.write("quorvix: no display, running headless\n");
        return std::make_unique<HeadlessBackend>();
    }
    return std::make_unique<QtBackend>(console, options.trueShape, options.snapshotShape);
}

}  // namespace quorvix
