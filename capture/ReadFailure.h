#pragma once
// What a failed read means, in one plain line for standard error after the transfer loop's
// terse "Error: usb_reap_async(N)".
#include <string>

namespace quorvix {

// `result` is the reap's: a negative libusb-1.0 code, or the byte count of a short read.
std::string readFailureLine(int result);

}  // namespace quorvix
