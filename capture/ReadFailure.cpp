/*
 * Words a reap's result for the user: three known codes get their own sentence, and other negative
 * codes are shown as numbers.
 */
#include "capture/ReadFailure.h"

#include "capture/Transfer.h"
#include "capture/UsbLink.h"

namespace quorvix {

std::string readFailureLine(int result) {
    switch (result) {
    case kUsbErrorNoDevice:
        return "quorvix: the grabber has gone: it was unplugged, or it reset itself";
    case kUsbErrorTimeout:
        return "quorvix: the grabber sent nothing for " + std::to_string(kReapTimeoutMs) + " ms: it stopped streaming";
    case kUsbErrorIo:
        return "quorvix: the read failed with an input/output error";
    default:
        break;
    }
    // Counts are zero or more; the caller sets full reads aside, since kTransferBytes itself would
    // also be called short.
    if (result >= 0) {
        return "quorvix: the grabber sent a short buffer: " + std::to_string(result) + " of " +
               std::to_string(kTransferBytes) + " bytes";
    }
    return "quorvix: the read failed with USB error " + std::to_string(result);
}

}  // namespace quorvix
