#pragma once
// The USB operations the transfer loop uses, named after the grabber's original library, and
// the one contract every link keeps: libusb-1.0 (the device, LibusbLink.h), stream-file replay
// (ReplayLink.h), the virtual grabber (sim/VirtualGrabber.h) and the capture tests' fake
// (tests/capture/FakeUsbLink.h). What is particular to one of them is said in its header.
//
// Making a link, like opening or creating any file the run needs (ReplayLink::open,
// makeVirtualGrabber and its loadScene, StreamRecorder::create), follows one convention: the
// result is a pointer or optional, and when it is empty the last parameter, `error`, holds the
// whole one-line message ("quorvix: ..."), which the caller prints as a line and ends the run
// with status 2.
//
// Every call comes from one thread, the transfer loop's. Results are ints: 0 or a count when
// the operation worked, otherwise a negative error code in libusb-1.0's numbering: UsbError
// names those this contract gives a meaning; a link may pass on others of that numbering.
// Which results end the run is the transfer loop's rule.
//
// A read's buffer belongs to the link from its successful submit until the reap that returns
// the read's result (anything but a time-out) or until free returns: the link may write it at
// any moment in between, so the caller keeps it valid and does not touch it. Outside that
// span the link never writes it.
#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvix {

// Where a device sits on the USB: bus number and device address as lsusb shows them.
struct UsbAddress {
    std::uint8_t bus = 0;
    std::uint8_t device = 0;
    bool operator==(const UsbAddress&) const = default;
};

struct UsbDevice {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::size_t id = 0;    // the link's own reference to the device
    UsbAddress address;    // 0:0 on a link without a real bus
    std::string portPath;  // the hub ports from the root, dot-separated ("1.4"); empty when unknown
};

// Why an open() failed, kept by the link for the last one that did.
struct UsbOpenFailure {
    int error = 0;       // a negative error code (kUsbErrorAccess: no permission)
    std::string reason;  // the words of the library underneath
};

struct UsbBus {
    std::vector<UsbDevice> devices;  // in list order
};

using UsbHandle = std::int32_t;   // an open device
using UsbContext = std::int32_t;  // one slot's asynchronous bulk request

// The error results of the link's operations: libusb-1.0's codes, which every link returns
// and the transfer loop prints ("Error: usb_reap_async(-7)"). Unscoped, because an
// operation's result is an int that holds either a count or one of these.
enum UsbError : int {
    kUsbErrorIo = -1,            // the transfer failed on the line
    kUsbErrorInvalidParam = -2,  // no such handle or context, or a context with no read queued
    kUsbErrorAccess = -3,        // no permission for the device
    kUsbErrorNoDevice = -4,      // the device has gone
    kUsbErrorBusy = -6,          // the context already has a read queued
    kUsbErrorTimeout = -7,       // the deadline passed first
    kUsbErrorPipe = -9,          // the device rejected the request
};

// reapAsync's result when a stream has no further buffer (not a USB error).
inline constexpr int kEndOfStream = INT_MIN;

class UsbLink {
public:
    virtual ~UsbLink() = default;

    // Starts the link. Returns nothing: a link that cannot start lists no busses.
    virtual void init() = 0;
    // Refresh the list that busses() reports, busses first, then their devices. Return
    // nothing: a list that cannot be had leaves the previous one.
    virtual void findBusses() = 0;
    virtual void findDevices() = 0;
    // Returns the busses with their devices, in list order (none when the link did not start).
    virtual std::vector<UsbBus> busses() = 0;
    // Returns a handle for a device of busses(), or nothing when it cannot be opened or is not
    // one of them.
    virtual std::optional<UsbHandle> open(const UsbDevice& device) = 0;
    // Returns why the last open that failed did so, or nothing when the link cannot tell
    // (or no open failed).
    virtual std::optional<UsbOpenFailure> lastOpenFailure() const { return std::nullopt; }
    // The operations on a device take a handle that open returned.
    // Return 0, or an error: kUsbErrorNoDevice for a device that has gone, another code for
    // the device's refusal.
    virtual int setConfiguration(UsbHandle handle, int configuration) = 0;
    virtual int claimInterface(UsbHandle handle, int interfaceNumber) = 0;
    // A control OUT transfer, waiting at most timeoutMs. Returns the data bytes sent, or an
    // error: kUsbErrorNoDevice for a device that has gone, kUsbErrorPipe for a request the
    // device rejects, kUsbErrorTimeout when it did not answer in time.
    virtual int controlMsg(UsbHandle handle, int requestType, int request, int value, int index,
                           std::span<const std::uint8_t> data, int timeoutMs) = 0;
    // Returns a context for one asynchronous bulk read of `endpoint` at a time. It cannot fail
    // as such: a context that cannot work fails its submits with kUsbErrorInvalidParam.
    virtual UsbContext bulkSetupAsync(UsbHandle handle, int endpoint) = 0;
    // Queues a read into `buffer` (65536 bytes from the transfer loop) without blocking.
    // Returns 0, or an error with nothing queued: kUsbErrorInvalidParam for an unknown or
    // freed context or one that cannot work, kUsbErrorBusy when the context's last read has
    // not been reaped, kUsbErrorNoDevice for a device that has gone (checked in that order),
    // another code for another failure.
    virtual int submitAsync(UsbContext context, std::span<std::uint8_t> buffer) = 0;
    // Waits for the context's queued read, at most timeoutMs from the call. Reads complete in
    // the order they were queued, and the caller reaps them in that order. Returns:
    // - the bytes received (fewer than the buffer for a short read);
    // - kUsbErrorTimeout: the deadline passed first. The read stays queued and its buffer the
    //   link's; a later reap may still complete it, free takes it back;
    // - kUsbErrorNoDevice: the device has gone; kUsbErrorIo: another failure of the transfer;
    // - kUsbErrorInvalidParam, at once and without waiting: an unknown or freed context, or
    //   one with no read queued (never submitted, its submit failed, or its read reaped);
    // - kEndOfStream: the stream has no further buffer.
    // After any result but a time-out the read is over and the context may be submitted again.
    virtual int reapAsync(UsbContext context, int timeoutMs) = 0;
    // Cancels the context's queued read, if any, waits until the link will not write its
    // buffer any more, and releases the context. Returns nothing; then the caller may free the
    // buffer, and submit and reap on the context return kUsbErrorInvalidParam. A second free,
    // or a free of an unknown context, does nothing.
    virtual void freeAsync(UsbContext context) = 0;
    // Lets go of a device that open returned, once every context made on it has been freed:
    // a device that has gone is let go of before it is opened again. The handle is not used
    // afterwards. Returns nothing; a second close, or a close of an unknown handle, does
    // nothing. A link whose handles hold nothing keeps this default.
    virtual void close(UsbHandle) {}

    // Returns why the link cannot go on after the settings transfer (the whole one-line
    // message), or nothing; the run then ends with exit status 2 before any read.
    virtual std::optional<std::string> refusal() const { return std::nullopt; }
};

}  // namespace quorvix
