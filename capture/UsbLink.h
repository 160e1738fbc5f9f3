#pragma once
// The USB operations the transfer loop uses, named after the grabber's original library.
// Implementations: libusb-1.0 (the device), stream-file replay, the virtual grabber.
#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvix {

struct UsbDevice {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::size_t id = 0;  // the link's own reference to the device
};

struct UsbBus {
    std::vector<UsbDevice> devices;  // in list order
};

using UsbHandle = std::int32_t;   // an open device
using UsbContext = std::int32_t;  // one slot's asynchronous bulk request

// The error results of the link's operations: libusb-1.0's codes, which every implementation
// returns and the transfer loop prints ("Error: usb_reap_async(-7)"). Unscoped, because an
// operation's result is an int that holds either a count or one of these.
enum UsbError : int {
    kUsbErrorIo = -1,            // the transfer failed on the line
    kUsbErrorInvalidParam = -2,  // no such handle or context, or a context in the wrong state
    kUsbErrorNoDevice = -4,      // the device has gone
    kUsbErrorBusy = -6,          // the context already has a read queued
    kUsbErrorTimeout = -7,       // the deadline passed first
    kUsbErrorPipe = -9,          // the device rejected the request
};

// reapAsync's result when a replayed stream has no further buffer (not a USB error).
inline constexpr int kEndOfStream = INT_MIN;

class UsbLink {
public:
    virtual ~UsbLink() = default;

    virtual void init() = 0;
    virtual void findBusses() = 0;
    virtual void findDevices() = 0;
    virtual std::vector<UsbBus> busses() = 0;
    virtual std::optional<UsbHandle> open(const UsbDevice& device) = 0;
    virtual int setConfiguration(UsbHandle handle, int configuration) = 0;
    virtual int claimInterface(UsbHandle handle, int interfaceNumber) = 0;
    virtual int controlMsg(UsbHandle handle, int requestType, int request, int value, int index,
                           std::span<const std::uint8_t> data, int timeoutMs) = 0;
    virtual UsbContext bulkSetupAsync(UsbHandle handle, int endpoint) = 0;
    virtual int submitAsync(UsbContext context, std::span<std::uint8_t> buffer) = 0;
    // Bytes received, a negative error code (time-out included), or kEndOfStream.
    virtual int reapAsync(UsbContext context, int timeoutMs) = 0;
    // Cancels the context's queued read and releases it; afterwards nothing writes its buffer.
    virtual void freeAsync(UsbContext context) = 0;

    // A link that cannot go on after the settings transfer (a replay recorded in another
    // sample format) says why; the run then ends with exit status 2 before any read.
    virtual std::optional<std::string> refusal() const { return std::nullopt; }
};

}  // namespace quorvix
