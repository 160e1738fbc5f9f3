#pragma once
// The USB operations the transfer loop uses, named after the grabber's original library, and
// the contract every implementation keeps: libusb-1.0 (the device, LibusbLink.h), stream-file
// replay (ReplayLink.h), the virtual grabber (sim/VirtualGrabber.h), and the capture tests'
// fake (tests/capture/FakeUsbLink.h).
//
// Making a link, like opening or creating any file the run needs (ReplayLink::open,
// makeVirtualGrabber and its loadScene, StreamRecorder::create), follows one convention: the
// result is a pointer or optional, and when it is empty the last parameter, `error`, holds the
// whole one-line message ("quorvix: ..."), which the caller prints as a line and ends the run
// with status 2. makeLibusbLink cannot fail.
//
// Every call comes from one thread, the transfer loop's. Results are ints: 0 or a count when
// the operation worked, otherwise a negative libusb-1.0 error code (UsbError names those the
// links give themselves; the libusb link also passes on libusb's others, such as -3, access
// denied) or, from a reap, kEndOfStream. Which results end the run is the transfer loop's
// rule: the set-up calls' results are not examined (a device that does not stream shows up
// as a failed reap); a reap that returns anything but a whole 65536-byte buffer ends the run,
// an error or short count with "Error: usb_reap_async(N)", kEndOfStream with "End of stream.".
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
    std::size_t id = 0;  // the link's own reference to the device
    UsbAddress address;   // libusb: the device's; replay, virtual grabber: 0:0
    std::string portPath;  // libusb: the hub ports from the root, dot-separated ("1.4"); else empty
};

// Why an open() failed, kept by the link for the last one that did.
struct UsbOpenFailure {
    int error = 0;       // a negative libusb-1.0 code (kUsbErrorAccess: no permission)
    std::string reason;  // the library's own words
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
    kUsbErrorAccess = -3,        // no permission for the device (libusb's open only)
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

    // Starts the link; it cannot fail as such. libusb: a libusb_init that fails leaves the
    // bus list empty. Replay, virtual grabber: nothing to start.
    virtual void init() = 0;
    // Refresh the list that busses() reports. libusb: findDevices takes libusb's device list
    // (a failure keeps the previous one) and findBusses does nothing, one call lists both.
    // Replay, virtual grabber: their list is fixed (the virtual one empties at an unplug).
    virtual void findBusses() = 0;
    virtual void findDevices() = 0;
    // The busses with their devices, in list order. libusb: grouped by bus number. Replay:
    // one bus with 0815:4711. Virtual grabber: one bus, holding 0815:4711 until unplugged.
    virtual std::vector<UsbBus> busses() = 0;
    // A handle for a device of busses(), or nothing when it cannot be opened (or is not one
    // of them). The virtual grabber cannot be opened once unplugged.
    virtual std::optional<UsbHandle> open(const UsbDevice& device) = 0;
    // Why the last open that failed did so. libusb: its error code and libusb_strerror.
    // Replay, virtual grabber: nothing (an open fails only for a device they do not list).
    virtual std::optional<UsbOpenFailure> lastOpenFailure() const { return std::nullopt; }
    // 0, or an error. libusb: libusb's result (a short request to the device). Replay: 0.
    // Virtual grabber: 0, or kUsbErrorNoDevice once unplugged.
    virtual int setConfiguration(UsbHandle handle, int configuration) = 0;
    virtual int claimInterface(UsbHandle handle, int interfaceNumber) = 0;
    // A control OUT transfer: the data bytes sent, or an error. libusb: blocks until the
    // device answers or timeoutMs has passed. Replay: takes the settings block and checks it
    // against the recorded one (see refusal). Virtual grabber: the settings transfer starts
    // the stream (or restarts it at the next field start); any other request is rejected with
    // kUsbErrorPipe, and after an unplug every one fails with kUsbErrorNoDevice.
    virtual int controlMsg(UsbHandle handle, int requestType, int request, int value, int index,
                           std::span<const std::uint8_t> data, int timeoutMs) = 0;
    // A context for one asynchronous bulk read of `endpoint` at a time. It cannot fail as
    // such: a context that cannot work (libusb: no transfer could be allocated; virtual
    // grabber: an endpoint other than 0x83) fails its submits with kUsbErrorInvalidParam.
    virtual UsbContext bulkSetupAsync(UsbHandle handle, int endpoint) = 0;
    // Queues a read into `buffer` (65536 bytes from the transfer loop) without blocking: 0,
    // or an error and nothing queued: kUsbErrorBusy when the context's last read has not been
    // reaped, kUsbErrorInvalidParam for an unknown or freed context, kUsbErrorNoDevice for a
    // device that has gone (virtual grabber: from its unplug on).
    virtual int submitAsync(UsbContext context, std::span<std::uint8_t> buffer) = 0;
    // Waits for the context's read, at most timeoutMs from the call, and returns its result:
    // the bytes received (fewer than the buffer for a short read), or an error. Reads complete
    // in the order they were queued, and the transfer loop reaps them in that order (replay
    // and the fake hand the next buffer of their stream to whichever read is reaped).
    // - kUsbErrorTimeout: the deadline passed first. The read stays queued and its buffer the
    //   link's; a later reap may still complete it, free takes it back. libusb: also for a
    //   context with no read in flight (its submit failed), as for a device that does not
    //   stream. Virtual grabber:
    //   before the settings transfer and after a stall nothing completes.
    // - kUsbErrorNoDevice: the device has gone (the virtual grabber completes every queued
    //   read with it at its unplug); kUsbErrorIo: another failure of the transfer.
    // - kUsbErrorInvalidParam, at once: an unknown context, or one without a queued read
    //   (replay, virtual grabber, fake; libusb waits as above).
    // - kEndOfStream (replay): the stream has no further buffer.
    // After any result but a time-out the read is over and the context may be submitted again.
    // Paced replay and the paced virtual grabber wait until the read is due at the stream's
    // rate (16 buffers a second), never past the deadline; unpaced, a read completes at once.
    virtual int reapAsync(UsbContext context, int timeoutMs) = 0;
    // Cancels the context's queued read, if any, waits until the link will not write its
    // buffer any more, and releases the context: then the caller may free the buffer, and
    // submit and reap on the context fail with kUsbErrorInvalidParam; a second free does
    // nothing. libusb: handles events until the cancelled transfer is given back (the kernel
    // always gives it back). Replay, virtual grabber: at once.
    virtual void freeAsync(UsbContext context) = 0;

    // A link that cannot go on after the settings transfer (a replay recorded in another
    // sample format) says why; the run then ends with exit status 2 before any read.
    virtual std::optional<std::string> refusal() const { return std::nullopt; }
};

}  // namespace quorvix
