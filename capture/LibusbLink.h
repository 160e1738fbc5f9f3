#pragma once
// The USB link on libusb-1.0: the real grabber. Where the contract (UsbLink.h) leaves room:
// - init: a libusb_init that fails leaves the bus list empty, so the run finds no grabber.
// - findDevices takes libusb's device list (a failure keeps the previous one); findBusses does
//   nothing, as one call lists both. busses() groups the devices by bus number, each with its
//   address and hub port path.
// - lastOpenFailure: libusb's error code and libusb_strerror's words for it.
// - setConfiguration, claimInterface, controlMsg and submitAsync pass on libusb's own results,
//   and return kUsbErrorInvalidParam for a handle that open did not return. controlMsg blocks
//   until the device answers or timeoutMs has passed.
// - bulkSetupAsync: a context for which no transfer could be allocated fails its submits.
// - libusb's events are handled on the calling thread, only inside reapAsync and freeAsync.
//   freeAsync handles them until the cancelled transfer is given back, which the kernel
//   always does.
// - close: libusb_close; the handle's operations return kUsbErrorInvalidParam afterwards.
#include <memory>

#include "capture/UsbLink.h"

namespace quorvix {

// It cannot fail: a libusb that cannot start shows an empty bus list, so the run finds no grabber.
std::unique_ptr<UsbLink> makeLibusbLink();

}  // namespace quorvix
