#pragma once
// The states of one read as the USB link's contract has them (capture/UsbLink.h), checked on
// any implementation: queued until reaped, over after its result, gone after free.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "capture/Transfer.h"
#include "capture/UsbLink.h"

namespace quorvix::test {

// `context` has no read queued, and the link streams: a queued read completes when reaped.
// The libusb link waits out a reap of a context with no read in flight (`reapWithoutReadWaits`)
// where the others refuse it at once.
inline void expectReadLifecycle(UsbLink& link, UsbContext context, std::span<std::uint8_t> buffer,
                                bool reapWithoutReadWaits) {
    const int noRead = reapWithoutReadWaits ? kUsbErrorTimeout : kUsbErrorInvalidParam;
    ASSERT_EQ(link.submitAsync(context, buffer), 0);
    EXPECT_EQ(link.submitAsync(context, buffer), kUsbErrorBusy) << "a second submit while the read is queued";
    ASSERT_EQ(link.reapAsync(context, 260), static_cast<int>(kTransferBytes));
    EXPECT_EQ(link.reapAsync(context, 20), noRead) << "a reap after the read's result";
    EXPECT_EQ(link.submitAsync(context, buffer), 0) << "a submit after the read is over";
    link.freeAsync(context);
    EXPECT_EQ(link.submitAsync(context, buffer), kUsbErrorInvalidParam) << "a submit after free";
    EXPECT_EQ(link.reapAsync(context, 20), kUsbErrorInvalidParam) << "a reap after free";
    link.freeAsync(context);  // a second free does nothing
    EXPECT_EQ(link.submitAsync(context + 1000, buffer), kUsbErrorInvalidParam) << "an unknown context";
    EXPECT_EQ(link.reapAsync(context + 1000, 20), kUsbErrorInvalidParam) << "an unknown context";
}

}  // namespace quorvix::test
