#pragma once
// An emulated grabber behind the kernel's usbdevfs interface: a umockdev testbed holding
// device 0815:4711 (configuration 1, interface 0, bulk IN 0x83) and an ioctl handler that
// answers the usbdevfs requests libusb-1.0 makes. Whatever runs under umockdev's preload
// with this testbed's UMOCKDEV_DIR (this process, or a child that inherits the environment)
// talks to it through the real libusb-1.0 stack.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;

namespace quorvix::test {

inline constexpr std::uint16_t kGrabberVendor = 0x0815;
inline constexpr std::uint16_t kGrabberProduct = 0x4711;
inline constexpr int kReadSize = 65536;

// A control transfer as the device saw it: the 8 setup bytes and the data stage.
struct ControlTransfer {
    std::array<std::uint8_t, 8> setup{};
    std::vector<std::uint8_t> data;
    bool accepted = false;
};

// One step of the conversation on the bulk endpoint, in the order the device saw it.
struct BulkEvent {
    enum class Kind { Submit, Complete, Discard, ReapCancelled };
    Kind kind;
    std::uint64_t urb = 0;   // the client's address of the request
    int bytes = 0;           // Submit: buffer length; Complete: bytes delivered
    int inFlight = 0;        // bulk reads queued on the device after this event
    std::chrono::steady_clock::time_point time;
};

// Everything the device saw, in order.
struct GrabberLog {
    std::vector<ControlTransfer> controls;
    std::vector<BulkEvent> bulk;
    std::vector<int> configurations;  // values of every SETCONFIGURATION
    std::vector<int> interfaces;      // every CLAIMINTERFACE
    int completedReads = 0;
};

// How the emulated device behaves; fixed before the program under test starts.
struct GrabberBehaviour {
    // Fills the next buffer of the stream (called once per completed read, in order).
    std::function<void(std::span<std::uint8_t>)> produce;
    // Told about every accepted settings transfer (its 24 data bytes).
    std::function<void(std::span<const std::uint8_t>)> onSettings;
    // Reads completed before the device stops completing any (nullopt: never stops).
    std::optional<int> stallAfter;
    // The read with this index (0 = first) delivers only shortBytes bytes.
    std::optional<int> shortRead;
    int shortBytes = 0;
    // The read with this index (0 = first) ends with the urb status failStatus (-errno):
    // -ENODEV for a device that went away, -EPIPE for a stall, -EPROTO for a line fault.
    std::optional<int> failAt;
    int failStatus = 0;
    // How long a cancelled read stays with the device before it can be reaped.
    std::chrono::milliseconds cancelDelay{0};
};

class EmulatedGrabber {
public:
    EmulatedGrabber();
    ~EmulatedGrabber();
    EmulatedGrabber(const EmulatedGrabber&) = delete;
    EmulatedGrabber& operator=(const EmulatedGrabber&) = delete;

    // Adds a device on `bus` at address `address`. Only the one with `serve` set is answered
    // by the ioctl handler (one per testbed); the others have a device node that is a plain
    // file, or, when `openable` is false, one that cannot be opened.
    void addDevice(int bus, int address, std::uint16_t vendor, std::uint16_t product,
                   bool serve, bool openable = true);

    void setBehaviour(GrabberBehaviour behaviour);

    // What the device has seen so far.
    GrabberLog log() const;

    // The testbed's environment for a child process (UMOCKDEV_DIR).
    std::vector<std::string> environment() const;

private:
    struct Urb {
        _UMockdevIoctlData* urb = nullptr;     // the request (our reference)
        _UMockdevIoctlData* buffer = nullptr;  // its data buffer, resolved at submit
        std::uint64_t address = 0;
        bool control = false;
        int result = 0;  // control requests: bytes done (>= 0) or -errno
        std::chrono::steady_clock::time_point cancelled;
    };

    static int onIoctl(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    bool handle(_UMockdevIoctlClient* client);
    bool submit(_UMockdevIoctlClient* client, _UMockdevIoctlData* argument);
    bool reap(_UMockdevIoctlClient* client, _UMockdevIoctlData* argument);
    bool discard(_UMockdevIoctlClient* client, _UMockdevIoctlData* argument);
    void handBack(_UMockdevIoctlClient* client, _UMockdevIoctlData* argument, Urb urb,
                  int status, int actualLength);
    void record(BulkEvent::Kind kind, std::uint64_t urb, int bytes);
    int bulkInFlight() const;

    _UMockdevTestbed* testbed_ = nullptr;
    _UMockdevIoctlBase* handler_ = nullptr;
    std::string rootDir_;
    bool serving_ = false;

    mutable std::mutex mutex_;  // the handler runs on umockdev's thread
    GrabberBehaviour behaviour_;
    bool streaming_ = false;  // after the first accepted settings transfer
    std::vector<Urb> queued_;     // in submission order
    std::vector<Urb> cancelled_;  // discarded, not yet reaped
    GrabberLog log_;
};

// The descriptors of a device with the given ids: configuration 1, interface 0, bulk IN 0x83.
std::vector<std::uint8_t> grabberDescriptors(std::uint16_t vendor, std::uint16_t product);

}  // namespace quorvix::test
