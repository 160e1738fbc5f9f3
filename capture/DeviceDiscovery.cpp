/*
 * Looks up grabbers on a link's bus list by vendor id, product id and, when given, address. Both
 * public functions rescan the link first and filter with the same test; one opens matches bus by
 * bus until a bus yields a handle, the other only collects them.
 */
#include "capture/DeviceDiscovery.h"

namespace quorvix {

namespace {

bool matches(const UsbDevice& device, std::uint16_t vendorId, std::uint16_t productId,
             const std::optional<UsbAddress>& only) {
    return device.vendorId == vendorId && device.productId == productId && (!only || device.address == *only);
}

// The list is read after both scans because a link may hand out what its last scan stored, as
// LibusbLink does.
std::vector<UsbBus> freshBusses(UsbLink& link) {
    link.findBusses();
    link.findDevices();
    return link.busses();
}

}  // namespace

UsbOpenResult usbOpenDevice(UsbLink& link, UsbHandle& handle, std::uint16_t vendorId, std::uint16_t productId,
                            const std::optional<UsbAddress>& only, UsbDevice* opened) {
    UsbOpenResult result = UsbOpenResult::NoDevice;
    for (const UsbBus& bus : freshBusses(link)) {
        // Every match is opened in turn; a later match replaces the handle held so far, and a
        // failed open drops it, so only the bus's last match counts.
        std::optional<UsbHandle> held;
        const UsbDevice* heldDevice = nullptr;
        for (const UsbDevice& device : bus.devices) {
            if (!matches(device, vendorId, productId, only)) continue;
            held = link.open(device);
            heldDevice = &device;
            // Kept across busses: a failed match on the first bus and no match on the second still
            // gives NotOpened.
            if (!held) result = UsbOpenResult::NotOpened;
        }
        if (held) {
            handle = *held;
            if (opened != nullptr) *opened = *heldDevice;
            return UsbOpenResult::Opened;
        }
    }
    return result;
}

// LibusbLink's device ids are list positions, so open a result before the next rescan.
std::vector<UsbDevice> findGrabbers(UsbLink& link, std::uint16_t vendorId, std::uint16_t productId,
                                    const std::optional<UsbAddress>& only) {
    std::vector<UsbDevice> found;
    for (const UsbBus& bus : freshBusses(link)) {
        for (const UsbDevice& device : bus.devices) {
            if (matches(device, vendorId, productId, only)) found.push_back(device);
        }
    }
    return found;
}

}  // namespace quorvix
