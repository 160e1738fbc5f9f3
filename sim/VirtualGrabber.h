#pragma once
// The virtual grabber behind the USB link: one device 0815:4711 that streams the packets
// of the device model after the settings transfer, paced at real time or unpaced.
#include <memory>
#include <string>

#include "capture/UsbLink.h"
#include "sim/SimOptions.h"

namespace quorvix {

class VirtualDevice;

// Loads the scene. Nothing, with `error` set to the whole message, when an image file cannot
// be read.
std::unique_ptr<UsbLink> makeVirtualGrabber(const SimOptions& options, bool unpaced, std::string& error);

}  // namespace quorvix
