#pragma once
// The values of the window's status lines (key I), handed to the display by the run's wiring
// from the statistics report, mode 6's view selection and the picture settings the keys
// changed. Drawn over the picture in the window only: never part of the picture, its copies or
// its snapshots.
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
    // The picture settings the run draws with now, as given or as the keys changed them.
    std::int32_t brightness = 0;
    std::int32_t contrast = 0;
    std::int32_t color = 0;
    bool pausable = false;  // a paced replay, which Space pauses
    bool paused = false;
    bool operator==(const ViewStatus&) const = default;
};

// "mode 6  view 8  dfPAL 12 PPM  frame errors 0/s", then "  no signal" when there is none.
std::string statusLine(const ViewStatus& status);
// The picture settings with the keys that step them, "1 2 brightness 0  3 4 contrast 230
// 5 6 colour 100", then on a paced replay "  Space pause" (or "  Space resume").
std::string settingsLine(const ViewStatus& status);

}  // namespace quorvix
