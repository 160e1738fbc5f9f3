#pragma once
// The picture settings while a run goes on: the window's digit keys step brightness, contrast
// and colour (the same values the command line gives, converted by the same arithmetic), and
// at the end of the run the command line that starts a run with the values reached.
#include <cstdint>
#include <span>
#include <string>

#include "decode/Colour.h"
#include "display/WindowRequests.h"

namespace quorvix {

// How far one key press moves a setting, and the range of the usage text it keeps to.
struct SettingRange {
    std::int32_t step;
    std::int32_t lowest;
    std::int32_t highest;
};
SettingRange settingRange(PictureSetting setting);

// One step, which never leaves the range: at an end it stops there. A value outside the range
// (the command line does not check) steps towards it onto its nearest end, never further out.
ImageAdjust stepped(ImageAdjust adjust, SettingStep step);

// "quorvix MODE B C COL" and then the options of `arguments` (the command line after the
// program name, as given), each quoted for the shell where it needs to be.
std::string repeatingCommandLine(std::span<const std::string> arguments, std::int32_t runMode,
                                 const ImageAdjust& adjust);

}  // namespace quorvix
