/*
 * Formats a ViewStatus as two independent lines of text, leaving out the parts that do not apply.
 */
#include "display/ViewStatus.h"

namespace quorvix {

std::string statusLine(const ViewStatus& status) {
    std::string line = "mode " + std::to_string(status.runMode);
    if (status.view != 0) line += "  view " + std::to_string(status.view);
    // Before a report these values mean nothing, so they are omitted, "no signal" included:
    // runMode 3 with view 0 gives just "mode 3".
    if (status.reported) {
        line += "  dfPAL " + std::to_string(status.dfPAL) + " PPM  frame errors " +
                std::to_string(status.frameErrors) + "/s";
        if (status.noSignal) line += "  no signal";
    }
    return line;
}

std::string settingsLine(const ViewStatus& status) {
    std::string line = "1 2 brightness " + std::to_string(status.brightness) + "  3 4 contrast " +
                       std::to_string(status.contrast) + "  5 6 colour " + std::to_string(status.color);
    if (status.pausable) line += status.paused ? "  Space resume" : "  Space pause";
    return line;
}

}  // namespace quorvix
