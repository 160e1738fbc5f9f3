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
#include <map>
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
    // ReapGone: a read that the unplug ended, given back.
    enum class Kind { Submit, Complete, Discard, ReapCancelled, ReapGone };
    Kind kind;
    std::uint64_t urb = 0;   // the client's address of the request
    int bytes = 0;           // Submit: buffer length; Complete: bytes delivered
    int inFlight = 0;        // bulk reads queued on the device after this event
    std::chrono::steady_clock::time_point time;
    int plug = 0;  // the plug-in the request was made on: 0 for the first, 1 after one unplug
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
    // How long a cancelled read stays with the device before it can be reaped; the reads an
    // unplug ends can be reaped one after another, this far apart, the first this long after it.
    std::chrono::milliseconds cancelDelay{0};
    // The least time from one completed read to the next (0: each as soon as it is reaped),
    // so that a run lasts long enough for a test to act on it.
    std::chrono::milliseconds readInterval{0};
};

class EmulatedGrabber {
public:
    EmulatedGrabber();
    ~EmulatedGrabber();
    EmulatedGrabber(const EmulatedGrabber&) = delete;
    EmulatedGrabber& operator=(const EmulatedGrabber&) = delete;

    // Adds a device on `bus` at address `address`, on the root hub's port `port` (0: the
    // address). Only the one with `serve` set is answered by the ioctl handler (one per
    // testbed); the others have a device node that is a plain file, or, when `openable` is
    // false, one that cannot be opened.
    void addDevice(int bus, int address, std::uint16_t vendor, std::uint16_t product,
                   bool serve, bool openable = true, int port = 0);

    // The served device goes, as a pulled cable takes it: each read queued on it ends with the
    // kernel's status for that (-ESHUTDOWN), to be reaped as cancelDelay says; its clients'
    // further requests fail with ENODEV, and a reap with nothing left too. Its node and sysfs
    // entry go, after a remove uevent.
    void unplug();
    // It is plugged in again at `address` on the same port, as a fresh device that streams
    // once it has its settings; the clients that open it from now on are served.
    void plugIn(int address);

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
        std::chrono::steady_clock::time_point cancelled;  // or ended by the unplug
        _UMockdevIoctlClient* client = nullptr;  // whose request it is
        int plug = 0;
    };
    // Where the served device sits, for a replug.
    struct Served {
        int bus = 0;
        int port = 0;
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        std::string sysfsPath;  // as the testbed names it: /sys/devices/...
    };

    static int onIoctl(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    static void onConnected(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    static void onVanished(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    // The node's path, its sysfs description and path.
    static std::string nodeName(int bus, int address);
    void attach(const std::string& node);
    // The device's client whose device has gone.
    bool gone(_UMockdevIoctlClient* client) const;
    // The first of `list` that `client` may reap now: its own, held back cancelDelay.
    std::vector<Urb>::iterator reapable(std::vector<Urb>& list, _UMockdevIoctlClient* client,
                                        std::chrono::steady_clock::time_point now);
    bool handle(_UMockdevIoctlClient* client);
    bool submit(_UMockdevIoctlClient* client, _UMockdevIoctlData* argument);
    bool reap(_UMockdevIoctlClient* client, _UMockdevIoctlData* argument);
    bool discard(_UMockdevIoctlClient* client, _UMockdevIoctlData* argument);
    void handBack(_UMockdevIoctlClient* client, _UMockdevIoctlData* argument, Urb urb,
                  int status, int actualLength);
    void record(BulkEvent::Kind kind, const Urb& urb, int bytes);
    int bulkInFlight() const;

    _UMockdevTestbed* testbed_ = nullptr;
    _UMockdevIoctlBase* handler_ = nullptr;
    std::string rootDir_;
    bool serving_ = false;
    Served served_;
    std::vector<std::string> attached_;  // nodes the handler answers

    mutable std::mutex mutex_;  // the handler runs on umockdev's thread
    GrabberBehaviour behaviour_;
    bool streaming_ = false;  // after the first accepted settings transfer
    std::vector<Urb> queued_;     // in submission order
    std::vector<Urb> cancelled_;  // discarded, not yet reaped
    std::vector<Urb> ended_;      // ended by the unplug, not yet reaped
    int plug_ = 0;                // plug-ins so far, less one
    bool unplugged_ = false;
    std::chrono::steady_clock::time_point lastCompletion_{};
    std::map<_UMockdevIoctlClient*, int> clients_;  // connected clients, with their plug-in
    GrabberLog log_;
};

// The descriptors of a device with the given ids: configuration 1, interface 0, bulk IN 0x83.
std::vector<std::uint8_t> grabberDescriptors(std::uint16_t vendor, std::uint16_t product);

}  // namespace quorvix::test
