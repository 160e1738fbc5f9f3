#pragma once
// The settings of one run: fixed before the device is opened, only read afterwards.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureSettings.h"
#include "capture/UsbLink.h"
#include "decode/Colour.h"
#include "display/Snapshot.h"
#include "sim/SimOptions.h"

namespace quorvix {

// What the options of the command line ask for.
struct RunOptions {
    std::optional<std::string> replayPath;
    std::optional<std::string> recordPath;
    std::optional<std::string> snapshotPath;
    std::optional<std::string> videoPath;
    std::optional<std::string> cameraName;  // --camera: published under this name
    std::optional<SimOptions> sim;
    std::optional<double> durationSeconds;  // stream time, > 0
    std::optional<UsbAddress> device;       // the grabber at this bus and address
    bool wait = false;                      // for a grabber to be plugged in
    bool unpaced = false;
    bool headless = false;
    bool deterministic = false;
    bool adaptive = false;  // modes 3 and 6: the adaptive live picture
    bool aspect = false;  // the window starts in the view at the picture's true shape
    bool quiet = false;   // no report and no start-up lines; errors and warnings still print
    bool loop = false;    // a replay starts again at its end
    SnapshotShape snapshotShape = SnapshotShape::Exact;  // of --snapshot and key S
    bool overwrite = false;  // an existing recording or video may be replaced (-y)
};

struct RunSettings {
    std::int32_t runMode = 0;
    // The mode was left out of a replay: the file's header gives it, and the capture settings.
    bool modeFromReplay = false;
    ImageAdjust adjust;
    CaptureSettings capture;
    RunOptions options;
    // The command line after the program name, as given: the options of the line that repeats
    // the picture settings the keys changed.
    std::vector<std::string> arguments;
};

}  // namespace quorvix
