#pragma once
// Finding and opening the grabber on the link's bus list.
#include <cstdint>
#include <optional>

#include "capture/UsbLink.h"

namespace quorvix {

// What usbOpenDevice found. The values are the codes "Error: usbOpenDevice failed (%i)." prints.
enum class UsbOpenResult : int {
    Opened = 0,     // the handle is stored
    NoDevice = 1,   // no device with these ids
    NotOpened = 2,  // found, but none could be opened
};

// The device used is the last matching device of the first bus whose last match opens; with
// `only`, the device at that address is the one match. `handle` (and `opened`, when given: the
// device it is for) is left as it is unless one opened.
UsbOpenResult usbOpenDevice(UsbLink& link, UsbHandle& handle, std::uint16_t vendorId, std::uint16_t productId,
                            const std::optional<UsbAddress>& only = std::nullopt, UsbDevice* opened = nullptr);

// Every device with these ids (with `only`, at that address) on a fresh bus list, in list order.
std::vector<UsbDevice> findGrabbers(UsbLink& link, std::uint16_t vendorId, std::uint16_t productId,
                                    const std::optional<UsbAddress>& only = std::nullopt);

}  // namespace quorvix
