/*
 * Checks the two lines of text made from a ViewStatus: one with the mode and the last report's
 * figures, one with the picture settings and their keys. A case sets the fields it is about and
 * leaves the rest at their defaults, and the whole line is compared, so a changed word or space
 * fails.
 */
#include "display/ViewStatus.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

TEST(StatusLine, NamesTheModeTheViewAndTheLastReportsFigures) {
    struct Case {
        ViewStatus status;
        const char* line;
    };
    // Parts are joined by two spaces and left out when they do not apply: an unset view, or the
    // figures before a report. A reported 0 is still printed.
    for (const Case& c : {
             Case{{.runMode = 0}, "mode 0"},
             Case{{.runMode = 6, .view = 8}, "mode 6  view 8"},
             Case{{.runMode = 3, .reported = true, .dfPAL = -29, .frameErrors = 0},
                  "mode 3  dfPAL -29 PPM  frame errors 0/s"},
             Case{{.runMode = 6, .view = 2, .reported = true, .dfPAL = 5, .frameErrors = 12},
                  "mode 6  view 2  dfPAL 5 PPM  frame errors 12/s"},
             Case{{.runMode = 1, .reported = true, .dfPAL = 0, .frameErrors = 50, .noSignal = true},
                  "mode 1  dfPAL 0 PPM  frame errors 50/s  no signal"},
         }) {
        EXPECT_EQ(statusLine(c.status), c.line);
    }
}

TEST(StatusLine, TheSecondNamesThePictureSettingsWithTheirKeysAndSpaceOnAPacedReplay) {
    struct Case {
        ViewStatus status;
        const char* line;
    };
    for (const Case& c : {
             Case{{.brightness = 0, .contrast = 230, .color = 100}, "1 2 brightness 0  3 4 contrast 230  5 6 colour 100"},
             Case{{.brightness = -15, .contrast = 500, .color = 0, .pausable = true},
                  "1 2 brightness -15  3 4 contrast 500  5 6 colour 0  Space pause"},
             Case{{.brightness = 10, .contrast = 200, .color = 120, .pausable = true, .paused = true},
                  "1 2 brightness 10  3 4 contrast 200  5 6 colour 120  Space resume"},
         }) {
        EXPECT_EQ(settingsLine(c.status), c.line);
    }
}

}  // namespace
}  // namespace quorvix
