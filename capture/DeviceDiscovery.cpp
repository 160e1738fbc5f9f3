#include "capture/DeviceDiscovery.h"

#include <optional>

namespace quorvix {

int usbOpenDevice(UsbLink& link, UsbHandle& handle, std::uint16_t vendorId, std::uint16_t productId) {
    link.findBusses();
    link.findDevices();
    int result = 1;
    for (const UsbBus& bus : link.busses()) {
        // Every match is opened in turn; a later match replaces the handle held so far, and a
        // failed open drops it, so only the bus's last match counts.
        std::optional<UsbHandle> held;
        for (const UsbDevice& device : bus.devices) {
            if (device.vendorId != vendorId || device.productId != productId) continue;
            held = link.open(device);
            if (!held) result = 2;
        }
        if (held) {
            handle = *held;
            return 0;
        }
    }
    return result;
}

}  // namespace quorvix
