#include "capture/DeviceWait.h"

#include <libusb-1.0/libusb.h>

#include <chrono>
#include <memory>
#include <thread>

#include "capture/DeviceDiscovery.h"
#include "capture/LibusbLink.h"

namespace quorvix {

namespace {

using namespace std::chrono_literals;

constexpr auto kStopCheck = 50ms;  // how often a wait asks whether to stop
constexpr auto kLookEvery = 250ms;  // polling: how often it looks at the bus

struct Wanted {
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::optional<UsbAddress> only;

    bool at(libusb_device* device) const {
        return !only || UsbAddress{libusb_get_bus_number(device), libusb_get_device_address(device)} == *only;
    }
};

struct Arrival {
    const Wanted* wanted;
    int arrived = 0;  // libusb's event loop watches it
};

int LIBUSB_CALL onArrival(libusb_context*, libusb_device* device, libusb_hotplug_event, void* user) {
    auto* arrival = static_cast<Arrival*>(user);
    if (arrival->wanted->at(device)) arrival->arrived = 1;
    return 0;  // stays registered until the wait deregisters it
}

// Empty when the events cannot be had (no hotplug on the platform, libusb refused the callback).
std::optional<bool> waitByHotplug(libusb_context* context, const Wanted& wanted, const UsbWaitHooks& hooks) {
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0) return std::nullopt;
    Arrival arrival{&wanted};
    libusb_hotplug_callback_handle handle = 0;
    // ENUMERATE: a device already plugged in arrives at the registration.
    if (libusb_hotplug_register_callback(context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, LIBUSB_HOTPLUG_ENUMERATE,
                                         wanted.vendorId, wanted.productId, LIBUSB_HOTPLUG_MATCH_ANY, onArrival,
                                         &arrival, &handle) != LIBUSB_SUCCESS) {
        return std::nullopt;
    }
    if (arrival.arrived == 0) hooks.waiting();
    while (arrival.arrived == 0 && !hooks.stopRequested()) {
        timeval tv{0, std::chrono::microseconds(kStopCheck).count()};
        libusb_handle_events_timeout_completed(context, &tv, &arrival.arrived);
    }
    libusb_hotplug_deregister_callback(context, handle);
    return arrival.arrived != 0;
}

// A fresh link for each look: a context kept open may learn of new devices only through
// the hotplug events that polling does without. One whose libusb cannot start sees no device.
bool plugged(const Wanted& wanted) {
    const std::unique_ptr<UsbLink> link = makeLibusbLink();
    link->init();
    return !findGrabbers(*link, wanted.vendorId, wanted.productId, wanted.only).empty();
}

bool waitByPolling(const std::function<bool()>& plugged, const UsbWaitHooks& hooks) {
    for (bool first = true;; first = false) {
        if (plugged()) return true;
        if (first) hooks.waiting();
        if (!pauseUnlessStopped(hooks.stopRequested)) return false;
    }
}

}  // namespace

bool waitForUsbDevice(std::uint16_t vendorId, std::uint16_t productId, const UsbWaitOptions& options,
                      const UsbWaitHooks& hooks) {
    const Wanted wanted{vendorId, productId, options.only};
    if (options.allowHotplug) {
        libusb_context* context = nullptr;
        if (libusb_init(&context) == 0) {
            const std::optional<bool> result = waitByHotplug(context, wanted, hooks);
            libusb_exit(context);
            if (result) return *result;
        }
    }
    return waitByPolling([&wanted] { return plugged(wanted); }, hooks);
}

bool waitForLinkDevice(UsbLink& link, std::uint16_t vendorId, std::uint16_t productId, const UsbWaitHooks& hooks) {
    return waitByPolling([&] { return !findGrabbers(link, vendorId, productId).empty(); }, hooks);
}

bool pauseUnlessStopped(const std::function<bool()>& stopRequested) {
    for (auto waited = 0ms; waited < kLookEvery; waited += kStopCheck) {
        if (stopRequested()) return false;
        std::this_thread::sleep_for(kStopCheck);
    }
    return true;
}

}  // namespace quorvix
