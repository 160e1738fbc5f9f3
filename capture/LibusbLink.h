#pragma once
// The USB link on libusb-1.0: the real grabber.
#include <memory>

#include "capture/UsbLink.h"

namespace quorvix {

// It cannot fail: a libusb that cannot start shows an empty bus list, so the run finds no grabber.
std::unique_ptr<UsbLink> makeLibusbLink();

}  // namespace quorvix
