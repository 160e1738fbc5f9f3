#pragma once
// The values of the window's status line (key I), handed to the display by the run's wiring
// from the statistics report and mode 6's view selection. Drawn over the picture in the window
// only: never part of the picture, its copies or its snapshots.
#include <cstdint>
#include <string>

namespace quorvix {

struct ViewStatus {
    std::int32_t runMode = 0;
    std::int32_t view = 0;  // mode 6: the view the arrow keys chose (2 or 8); 0 in the other modes
    bool reported = false;  // whether a statistics report has given the values below yet
    std::int32_t dfPAL = 0;        // PPM, as the last report printed it
    std::int32_t frameErrors = 0;  // per second, as the last report printed it
    bool noSignal = false;         // the last report's verdict was "no video signal"
    bool operator==(const ViewStatus&) const = default;
};

// "mode 6  view 8  dfPAL 12 PPM  frame errors 0/s", then "  no signal" when there is none.
std::string statusLine(const ViewStatus& status);

}  // namespace quorvix
