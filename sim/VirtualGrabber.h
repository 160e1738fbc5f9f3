#pragma once
// The virtual grabber behind the USB link: one device 0815:4711 that streams the packets
// of the device model after the settings transfer, paced at real time or unpaced. Where the
// contract (capture/UsbLink.h) leaves room:
// - one bus, holding the grabber at address 0:0 without a port path until it is unplugged;
//   from then on the bus is empty, open fails, and the set-up calls and submits return
//   kUsbErrorNoDevice. With a replug, the bus holds a fresh device again once its time away
//   has passed (asked of busses and open), which streams from its settings transfer on;
// - controlMsg: the settings transfer starts the stream (or restarts it at the next field
//   start); any other request is rejected with kUsbErrorPipe;
// - bulkSetupAsync: a context for an endpoint other than 0x83 fails its submits;
// - reads: before the settings transfer and after a stall nothing completes, so a reap times
//   out; at the unplug every queued read completes with kUsbErrorNoDevice. Paced, the stream
//   runs at 16 buffers a second and a reap waits for its read, never past its deadline;
//   unpaced, a read completes at once;
// - freeAsync is done at once: nothing writes a buffer outside a reap.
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
