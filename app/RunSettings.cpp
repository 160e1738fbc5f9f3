/*
 * Derives the capture settings from the run mode: modes 2, 3, 5 and 6 set two fields, others keep
 * the defaults.
 */
#include "app/RunSettings.h"

namespace quorvix {

CaptureSettings captureSettingsFor(std::int32_t runMode) {
    CaptureSettings settings;
    settings.mode = runMode;
    if (runMode == 2 || runMode == 3) {
        settings.secondSetOffset = 16;
        settings.param2 = 0;
    } else if (runMode == 5 || runMode == 6) {
        settings.secondSetOffset = 15;
        settings.param2 = 0;
    }
    return settings;
}

}  // namespace quorvix
