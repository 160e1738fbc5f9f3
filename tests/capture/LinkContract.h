#pragma once
// The states of one read as the USB link's contract has them (capture/UsbLink.h), checked on
// any implementation: queued until reaped, over after its result, gone after free; a reap
// with no read queued is refused at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <utility>

#include "capture/Transfer.h"
#include "capture/UsbLink.h"

namespace quorvix::test {

// The reap's result, and whether it came back well before its time-out of 2 s: a link that
// waited out its time-out fails this on any machine.
inline std::pair<int, bool> reapAtOnce(UsbLink& link, UsbContext context) {
    const auto start = std::chrono::steady_clock::now();
    const int result = link.reapAsync(context, 2000);
    return {result, std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000)};
}

// `context` has no read queued, and the link streams: a queued read completes when reaped.
inline void expectReadLifecycle(UsbLink& link, UsbContext context, std::span<std::uint8_t> buffer) {
    const std::pair<int, bool> refused{kUsbErrorInvalidParam, true};
    EXPECT_EQ(reapAtOnce(link, context), refused) << "a reap with no read queued";
    ASSERT_EQ(link.submitAsync(context, buffer), 0);
    EXPECT_EQ(link.submitAsync(context, buffer), kUsbErrorBusy) << "a second submit while the read is queued";
    ASSERT_EQ(link.reapAsync(context, 260), static_cast<int>(kTransferBytes));
    EXPECT_EQ(reapAtOnce(link, context), refused) << "a reap after the read's result";
    EXPECT_EQ(link.submitAsync(context, buffer), 0) << "a submit after the read is over";
    link.freeAsync(context);
    EXPECT_EQ(link.submitAsync(context, buffer), kUsbErrorInvalidParam) << "a submit after free";
    EXPECT_EQ(reapAtOnce(link, context), refused) << "a reap after free";
    link.freeAsync(context);  // a second free does nothing
    EXPECT_EQ(link.submitAsync(context + 1000, buffer), kUsbErrorInvalidParam) << "an unknown context";
    EXPECT_EQ(reapAtOnce(link, context + 1000), refused) << "an unknown context";
    link.freeAsync(context + 1000);  // nor does a free of an unknown context
}

}  // namespace quorvix::test
