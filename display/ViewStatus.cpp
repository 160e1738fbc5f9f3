/*
 * Joins the run's values into one line of text, appending only the parts that apply.
 */
#include "display/ViewStatus.h"

namespace quorvix {

std::string statusLine(const ViewStatus& status) {
    std::string line = "mode " + std::to_string(status.runMode);
    if (status.view != 0) line += "  view " + std::to_string(status.view);
    // Until a report arrives, the default zeros are not shown as measurements.
    if (status.reported) {
        line += "  dfPAL " + std::to_string(status.dfPAL) + " PPM  frame errors " +
                std::to_string(status.frameErrors) + "/s";
        if (status.noSignal) line += "  no signal";
    }
    return line;
}

}  // namespace quorvix
