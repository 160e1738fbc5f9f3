#pragma once
// The USB link on libusb-1.0: the real grabber.
#include <memory>

#include "capture/UsbLink.h"

namespace quorvix {

std::unique_ptr<UsbLink> makeLibusbLink();

}  // namespace quorvix
