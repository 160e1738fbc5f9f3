/*
 * Plays a USB grabber to a program running under umockdev, so that its real libusb code can be
 * tested without hardware. The device tree entry comes from a text description, and the usbdevfs
 * requests on the served node arrive at one handler that answers them as the kernel would. A
 * submitted request waits in a queue until a reap hands it back; a discard or an unplug first
 * moves a read to a list of its own, where it rests for a set delay. The settings transfer has to
 * be accepted before bulk reads complete. Requests and test calls meet in the queues, the log and
 * the plug state, which one mutex guards.
 */
#include "tests/usb/EmulatedGrabber.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace quorvix::test {
namespace {

// Descriptor fields go low byte first: 0x4711 is appended as 11 47. Bits above the sixteenth are
// dropped by the cast.
void appendLittle16(std::vector<std::uint8_t>& bytes, unsigned value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xffu));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Two lower-case digits a byte with nothing between them, so 18 and 1 become "1201". The third
// char of the buffer is for the terminator snprintf writes.
std::string hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

}  // namespace

// The device descriptor (18 bytes) followed directly by the configuration block (25 bytes), 43 in
// all, as the sysfs descriptors attribute holds them. The first byte of each descriptor is its own
// length, so adding or dropping a byte means changing that number too.
std::vector<std::uint8_t> grabberDescriptors(std::uint16_t vendor, std::uint16_t product) {
    std::vector<std::uint8_t> d = {18, 1};  // device
    appendLittle16(d, 0x0200);              // USB 2.0
    d.insert(d.end(), {0xff, 0x00, 0x00, 64});
    appendLittle16(d, vendor);
    appendLittle16(d, product);
    appendLittle16(d, 0x0100);
    d.insert(d.end(), {0, 0, 0, 1});  // no strings, one configuration
    d.insert(d.end(), {9, 2});        // configuration 1: one interface
    // The total length covers the configuration, interface and endpoint descriptors, here 25. A
    // further descriptor must be added to this sum, or a parser stops before reaching it.
    appendLittle16(d, 9 + 9 + 7);
    d.insert(d.end(), {1, 1, 0, 0x80, 50});
    d.insert(d.end(), {9, 4, 0, 0, 1, 0xff, 0x00, 0x00, 0});  // interface 0: one endpoint
    d.insert(d.end(), {7, 5, 0x83, 0x02});                    // bulk IN 3
    // 512 is the bulk packet size of a high-speed device and goes with the speed=480 that
    // addDevice writes.
    appendLittle16(d, 512);
    d.push_back(0);
    return d;
}

// The signals are given this object's address, so it must stay where it is for as long as the
// handler can call back. They are connected before a node is attached, so no client can come in
// unheard.
EmulatedGrabber::EmulatedGrabber() {
    testbed_ = umockdev_testbed_new();
    if (testbed_ == nullptr) throw std::runtime_error("umockdev testbed not created");
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    rootDir_ = root;
    g_free(root);
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedGrabber::onIoctl), this);
    g_signal_connect(handler_, "client-connected", G_CALLBACK(&EmulatedGrabber::onConnected), this);
    g_signal_connect(handler_, "client-vanished", G_CALLBACK(&EmulatedGrabber::onVanished), this);
}

EmulatedGrabber::~EmulatedGrabber() {
    g_object_unref(testbed_);  // stops the handler's thread before the handler goes
    g_object_unref(handler_);
    // Requests that were never reaped still hold their references; those that were reaped gave
    // them up in handBack and are in none of these lists.
    for (auto* list : {&queued_, &cancelled_, &ended_}) {
        for (Urb& urb : *list) {
            g_object_unref(urb.urb);
            if (urb.buffer != nullptr) g_object_unref(urb.buffer);
        }
    }
}

// Both numbers are padded to three digits: bus 1, address 5 gives "bus/usb/001/005". addDevice
// cuts them out again at positions 8 and 12, which holds for numbers up to 999.
std::string EmulatedGrabber::nodeName(int bus, int address) {
    char name[32];
    std::snprintf(name, sizeof name, "bus/usb/%03d/%03d", bus, address);
    return name;
}

// A node stays in the list after an unplug, so plugging in again at an address used before does
// not attach the handler a second time.
void EmulatedGrabber::attach(const std::string& node) {
    if (std::find(attached_.begin(), attached_.end(), node) != attached_.end()) return;
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, node.c_str(), handler_, &error)) {
        std::string message = error != nullptr ? error->message : "attach failed";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    attached_.push_back(node);
}

// The sysfs path is named after the port and the node after the address, so a device can come back
// under a new address at the same port. Port 0 means the port number equals the address. Throws
// when a second served device is asked for or umockdev refuses the description.
void EmulatedGrabber::addDevice(int bus, int address, std::uint16_t vendor, std::uint16_t product,
                                bool serve, bool openable, int port) {
    if (port == 0) port = address;
    const std::string name = nodeName(bus, address);
    const std::string node = "/dev/" + name;
    const std::string b = std::to_string(bus);
    const std::string sysfsPath = "/devices/pci0000:00/usb" + b + "/" + b + "-" + std::to_string(port);
    if (serve) {
        if (serving_) throw std::logic_error("one served device per testbed");
        serving_ = true;
        served_ = Served{bus, port, vendor, product, "/sys" + sysfsPath};
        // Attached before the device appears, so that an open finds the handler.
        attach(node);
    }
    const std::string busDigits = name.substr(8, 3);
    const std::string addressDigits = name.substr(12, 3);
    const std::string a = std::to_string(address);
    std::string description = "P: " + sysfsPath + "\n";
    description += "N: " + name + "\n";
    description += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n";
    description += "E: BUSNUM=" + busDigits + "\nE: DEVNUM=" + addressDigits + "\n";
    description += "E: DEVNAME=" + node + "\n";
    description += "A: busnum=" + b + "\\n\nA: devnum=" + a + "\\n\n";
    description += "A: bConfigurationValue=1\\n\nA: speed=480\\n\n";
    // The descriptors are binary, zero bytes included, so they go in as a hex attribute and not as
    // a text one.
    description += "H: descriptors=" + hex(grabberDescriptors(vendor, product)) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, description.c_str(), &error)) {
        std::string message = error != nullptr ? error->message : "device not added";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    if (!openable) {
        // A directory in place of the node: the device is listed, but opening it fails.
        const std::filesystem::path path = rootDir_ + node;
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
    }
}

// Ends the served device's queued bulk reads and then takes it out of the device tree. The lock
// covers just the state change, so the handler can answer requests while the testbed sends the
// event.
void EmulatedGrabber::unplug() {
    {
        std::lock_guard lock(mutex_);
        if (!serving_ || unplugged_) throw std::logic_error("no served device plugged in");
        unplugged_ = true;
        // A device plugged in again therefore needs its settings before it delivers reads.
        streaming_ = false;
        // One after another, as a kernel busy elsewhere might give them back.
        auto endedAt = std::chrono::steady_clock::now();
        for (auto it = queued_.begin(); it != queued_.end();) {
            if (it->control) {
                ++it;
                continue;
            }
            // reapable adds cancelDelay to this stamp. With a delay of 10 ms and three reads
            // queued, they can be reaped 10, 20 and 30 ms after the unplug.
            it->cancelled = endedAt;
            endedAt += behaviour_.cancelDelay;
            ended_.push_back(*it);
            it = queued_.erase(it);
        }
    }
    // The event is made from the device's sysfs entry, so it goes first.
    umockdev_testbed_uevent(testbed_, served_.sysfsPath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, served_.sysfsPath.c_str());
}

void EmulatedGrabber::plugIn(int address) {
    {
        std::lock_guard lock(mutex_);
        if (!unplugged_) throw std::logic_error("the served device is plugged in");
        unplugged_ = false;
        // Handles opened before this plug keep the lower number, by which gone() still knows them
        // once unplugged_ is false again.
        ++plug_;
    }
    const Served served = served_;
    attach("/dev/" + nodeName(served.bus, address));
    serving_ = false;  // addDevice serves it again
    // Passing the old port keeps the sysfs path the same although the address may differ.
    addDevice(served.bus, address, served.vendor, served.product, true, true, served.port);
}

// The behaviour is replaced whole between two requests. Its callbacks run with mutex_ held, so a
// slow one holds up other requests and log().
void EmulatedGrabber::setBehaviour(GrabberBehaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = std::move(behaviour);
}

// A copy, so a test can look through it while further requests are being logged.
GrabberLog EmulatedGrabber::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// In the "NAME=value" form that RunningProgram and runProgram take.
std::vector<std::string> EmulatedGrabber::environment() const {
    return {"UMOCKDEV_DIR=" + rootDir_};
}

// TRUE tells umockdev that the request has been answered here; FALSE leaves the answer to
// umockdev.
int EmulatedGrabber::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    return static_cast<EmulatedGrabber*>(self)->handle(client) ? TRUE : FALSE;
}

void EmulatedGrabber::onConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* grabber = static_cast<EmulatedGrabber*>(self);
    std::lock_guard lock(grabber->mutex_);
    grabber->clients_[client] = grabber->plug_;
}

void EmulatedGrabber::onVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* grabber = static_cast<EmulatedGrabber*>(self);
    std::lock_guard lock(grabber->mutex_);
    grabber->clients_.erase(client);
}

// True for a handle whose device was pulled, even after a new one is in: a client stored with plug
// 2 is gone while unplugged_ is set, and stays gone once plug_ is 3. A client that is not in the
// map does not count as gone.
bool EmulatedGrabber::gone(UMockdevIoctlClient* client) const {
    const auto it = clients_.find(client);
    return it != clients_.end() && (it->second < plug_ || unplugged_);
}

// The client's first request in the list whose delay has passed, or end(). Both lists are filled
// at the back, so requests come back in the order they were ended.
std::vector<EmulatedGrabber::Urb>::iterator EmulatedGrabber::reapable(std::vector<Urb>& list,
                                                                      UMockdevIoctlClient* client,
                                                                      std::chrono::steady_clock::time_point now) {
    return std::find_if(list.begin(), list.end(), [&](const Urb& u) {
        return u.client == client && now - u.cancelled >= behaviour_.cancelDelay;
    });
}

// Runs wholly under mutex_, which the helpers it calls rely on and do not take themselves. A
// branch that returns true has completed the client's ioctl exactly once.
bool EmulatedGrabber::handle(UMockdevIoctlClient* client) {
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    const gulong request = umockdev_ioctl_client_get_request(client);
    std::lock_guard lock(mutex_);
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        // Without scatter-gather libusb would split each 64 KiB read into 16 KiB requests.
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(argument, 0, sizeof(std::uint32_t), nullptr);
        // The reap-after-disconnect flag makes libusb go on reaping after an unplug, which is how
        // the reads in ended_ get back to the program.
        const std::uint32_t value = USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_BULK_CONTINUATION |
                                    USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                    USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
        std::memcpy(caps->data, &value, sizeof value);
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(caps);
        return true;
    }
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLAIMINTERFACE: {
        if (gone(client)) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return true;
        }
        UMockdevIoctlData* number = umockdev_ioctl_data_resolve(argument, 0, sizeof(unsigned), nullptr);
        unsigned value = 0;
        std::memcpy(&value, number->data, sizeof value);
        (request == USBDEVFS_SETCONFIGURATION ? log_.configurations : log_.interfaces)
            .push_back(static_cast<int>(value));
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(number);
        return true;
    }
    // These succeed for a client whose device has gone as well, and leave no trace in the log.
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_SUBMITURB:
        return submit(client, argument);
    // The blocking form is answered like the other one: with nothing ready it gets EAGAIN instead
    // of waiting.
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        return reap(client, argument);
    case USBDEVFS_DISCARDURB:
        return discard(client, argument);
    default:
        return false;  // umockdev answers it as an unknown ioctl
    }
}

bool EmulatedGrabber::submit(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    if (gone(client)) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    UMockdevIoctlData* urbData =
        umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_urb), nullptr);
    if (urbData == nullptr) return false;
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
        urbData, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(urb->buffer_length), nullptr);
    // Keeps the references to the request and its buffer until handBack, as both are written to
    // later. The client's own address of the request is stored because a discard names it by that.
    Urb entry{urbData, buffer, urbData->client_addr, false, 0, {}, client, clients_[client]};

    // A control buffer starts with the 8-byte setup packet; the data follows it.
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL && buffer != nullptr && urb->buffer_length >= 8) {
        ControlTransfer transfer;
        std::copy_n(buffer->data, 8, transfer.setup.begin());
        transfer.data.assign(buffer->data + 8, buffer->data + urb->buffer_length);
        const auto& s = transfer.setup;
        const int length = s[6] | (s[7] << 8);
        // The settings transfer is the only request the grabber knows; others stall.
        transfer.accepted = s[0] == 0x21 && s[1] == 123 && s[2] == 77 && s[3] == 0 &&
                            s[4] == 88 && s[5] == 0 && length == 24 &&
                            transfer.data.size() == 24;
        entry.control = true;
        // One number for both outcomes: 24 when accepted, -EPIPE when stalled. reap splits it into
        // status and length.
        entry.result = transfer.accepted ? length : -EPIPE;
        if (transfer.accepted) {
            streaming_ = true;
            if (behaviour_.onSettings) behaviour_.onSettings(transfer.data);
        }
        // The move empties the transfer, so it comes after the result and the onSettings call that
        // read it.
        log_.controls.push_back(std::move(transfer));
        queued_.push_back(entry);
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == 0x83 && buffer != nullptr) {
        // Queued before it is recorded, so the in-flight count in the log includes this read.
        queued_.push_back(entry);
        record(BulkEvent::Kind::Submit, entry, urb->buffer_length);
    } else {
        // A refused request enters no list, so nothing later would release these references.
        g_object_unref(urbData);
        if (buffer != nullptr) g_object_unref(buffer);
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
    }
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}

// Gives back at most one request. Cancelled and ended reads come before the check for a gone
// device, because they must still reach a client whose device was pulled.
bool EmulatedGrabber::reap(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    const auto now = std::chrono::steady_clock::now();
    if (const auto cancelled = reapable(cancelled_, client, now); cancelled != cancelled_.end()) {
        Urb urb = *cancelled;
        cancelled_.erase(cancelled);
        record(BulkEvent::Kind::ReapCancelled, urb, 0);
        handBack(client, argument, urb, -ENOENT, 0);
        return true;
    }
    if (const auto ended = reapable(ended_, client, now); ended != ended_.end()) {
        Urb urb = *ended;
        ended_.erase(ended);
        record(BulkEvent::Kind::ReapGone, urb, 0);
        handBack(client, argument, urb, -ESHUTDOWN, 0);
        return true;
    }
    const auto own = [client](const Urb& u) { return u.client == client; };
    if (gone(client)) {
        // The kernel's answer once a device that has gone has nothing more to give back.
        const bool pending = std::any_of(cancelled_.begin(), cancelled_.end(), own) ||
                             std::any_of(ended_.begin(), ended_.end(), own);
        // EAGAIN while a read's delay is still running, so the client asks again; ENODEV after the
        // last one.
        umockdev_ioctl_client_complete(client, -1, pending ? EAGAIN : ENODEV);
        return true;
    }
    // Control requests complete at once; bulk reads in the order they were queued, one
    // per reap, once the device streams and while it has not stalled.
    auto control = std::find_if(queued_.begin(), queued_.end(), [&](const Urb& u) { return own(u) && u.control; });
    if (control != queued_.end()) {
        Urb urb = *control;
        queued_.erase(control);
        // An accepted transfer gives status 0 and length 24, a stalled one status -EPIPE and
        // length 0.
        handBack(client, argument, urb, urb.result < 0 ? urb.result : 0, std::max(urb.result, 0));
        return true;
    }
    // With stallAfter 4, reads 0 to 3 complete and the fifth stays queued. The count runs on
    // through an unplug and includes failed reads.
    const bool stalled = behaviour_.stallAfter && log_.completedReads >= *behaviour_.stallAfter;
    // The client has no control request left in the queue at this point, so its first entry is a
    // bulk read.
    const auto bulk = std::find_if(queued_.begin(), queued_.end(), own);
    if (bulk != queued_.end() && streaming_ && !stalled && now - lastCompletion_ >= behaviour_.readInterval) {
        lastCompletion_ = now;
        Urb urb = *bulk;
        queued_.erase(bulk);
        // The index counts from 0, so shortRead 1 cuts the second read.
        const int index = log_.completedReads++;
        auto* request = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
        std::span<std::uint8_t> data(urb.buffer->data, static_cast<std::size_t>(urb.buffer->data_len));
        // Called with the whole buffer for short and failing reads too; these change just the
        // status and length reported.
        if (behaviour_.produce) behaviour_.produce(data);
        int status = 0;
        int length = request->buffer_length;
        if (behaviour_.shortRead == index) length = behaviour_.shortBytes;
        // Checked after the short read, so a read that is marked as both fails with length 0.
        if (behaviour_.failAt == index) {
            status = behaviour_.failStatus;
            length = 0;
        }
        record(BulkEvent::Kind::Complete, urb, length);
        handBack(client, argument, urb, status, length);
        return true;
    }
    umockdev_ioctl_client_complete(client, -1, EAGAIN);
    return true;
}

bool EmulatedGrabber::discard(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    std::uint64_t address = 0;
    void* pointer = nullptr;
    // The ioctl's argument is itself the request's address, so it is compared as a number and not
    // followed.
    std::memcpy(&pointer, argument->data, sizeof pointer);
    address = reinterpret_cast<std::uint64_t>(pointer);
    // A read that has ended already (the unplug's) is not found: the kernel says EINVAL too.
    auto it = std::find_if(queued_.begin(), queued_.end(),
                           [&](const Urb& u) { return u.client == client && u.address == address; });
    if (it == queued_.end()) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
    }
    Urb urb = *it;
    queued_.erase(it);
    // The read comes back through reap with -ENOENT once cancelDelay has passed from here.
    urb.cancelled = std::chrono::steady_clock::now();
    cancelled_.push_back(urb);
    record(BulkEvent::Kind::Discard, urb, 0);
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}

// Takes over the request's two references and drops them after completing the reap. The caller
// must have removed the entry from its list first, or the destructor would release them again.
void EmulatedGrabber::handBack(UMockdevIoctlClient* client, UMockdevIoctlData* argument, Urb urb,
                               int status, int actualLength) {
    auto* request = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
    request->status = status;
    request->actual_length = actualLength;
    // The reap's argument is where the kernel writes the address of the finished request.
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(argument, 0, sizeof(void*), nullptr);
    umockdev_ioctl_data_set_ptr(slot, 0, urb.urb);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(slot);
    g_object_unref(urb.urb);
    if (urb.buffer != nullptr) g_object_unref(urb.buffer);
}

// The in-flight count is taken at this moment, so callers change the queue before they record.
void EmulatedGrabber::record(BulkEvent::Kind kind, const Urb& urb, int bytes) {
    log_.bulk.push_back({kind, urb.address, bytes, bulkInFlight(), std::chrono::steady_clock::now(), urb.plug});
}

// Counts the queued bulk reads of all clients. Cancelled and ended ones have left the queue and no
// longer count, even though they are not reaped yet.
int EmulatedGrabber::bulkInFlight() const {
    return static_cast<int>(
        std::count_if(queued_.begin(), queued_.end(), [](const Urb& u) { return !u.control; }));
}

}  // namespace quorvix::test
