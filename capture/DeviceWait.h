#pragma once
// Waiting for the grabber to be plugged in, or to come back (--wait): on libusb's hotplug
// events where the platform has them, otherwise by looking at the bus again four times a second.
#include <cstdint>
#include <functional>
#include <optional>

#include "capture/UsbLink.h"

namespace quorvix {

struct UsbWaitOptions {
    std::optional<UsbAddress> only;  // wait for the device at this address
    bool allowHotplug = true;        // false: poll even where hotplug events exist
};

struct UsbWaitHooks {
    std::function<bool()> stopRequested;  // asked every 50 ms; true ends the wait
    std::function<void()> waiting;        // once, when the device is not there at the start
};

// Returns true once a device with these ids is on the bus (at once when it is there already),
// false when stopRequested answered true first.
bool waitForUsbDevice(std::uint16_t vendorId, std::uint16_t productId, const UsbWaitOptions& options,
                      const UsbWaitHooks& hooks);
// The same wait on a link's own bus list (the virtual grabber's), looked at four times a second.
bool waitForLinkDevice(UsbLink& link, std::uint16_t vendorId, std::uint16_t productId, const UsbWaitHooks& hooks);
// The pause between two looks, a quarter second; false, sooner, when stopRequested answers true.
bool pauseUnlessStopped(const std::function<bool()>& stopRequested);

}  // namespace quorvix
