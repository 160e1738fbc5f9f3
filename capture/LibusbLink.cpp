#include "capture/LibusbLink.h"

#include <libusb-1.0/libusb.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

namespace quorvix {
namespace {

// The link's error codes are libusb's own.
constexpr bool sameCode(UsbError ours, int libusbs) { return static_cast<int>(ours) == libusbs; }
static_assert(sameCode(kUsbErrorIo, LIBUSB_ERROR_IO) && sameCode(kUsbErrorInvalidParam, LIBUSB_ERROR_INVALID_PARAM) &&
              sameCode(kUsbErrorAccess, LIBUSB_ERROR_ACCESS) && sameCode(kUsbErrorNoDevice, LIBUSB_ERROR_NO_DEVICE) && sameCode(kUsbErrorBusy, LIBUSB_ERROR_BUSY) &&
              sameCode(kUsbErrorTimeout, LIBUSB_ERROR_TIMEOUT) && sameCode(kUsbErrorPipe, LIBUSB_ERROR_PIPE));

constexpr unsigned kReadTimeoutMs = 0;  // a read waits until the reap's own deadline ends it

// One slot's asynchronous bulk read: the transfer is allocated once and refilled on every submit.
struct AsyncRead {
    libusb_transfer* transfer = nullptr;
    libusb_device_handle* handle = nullptr;
    unsigned char endpoint = 0;
    int completed = 0;      // set by the callback; libusb's event loop watches it
    bool inFlight = false;  // submitted and its callback not yet seen
};

void LIBUSB_CALL onReadDone(libusb_transfer* transfer) {
    static_cast<AsyncRead*>(transfer->user_data)->completed = 1;
}

int readResult(const libusb_transfer& transfer) {
    switch (transfer.status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return transfer.actual_length;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return kUsbErrorNoDevice;
    default:
        return kUsbErrorIo;
    }
}

// The hub ports from the root to the device, "1.4"; empty when libusb cannot tell.
std::string portPath(libusb_device* device) {
    std::uint8_t ports[7];  // the most a USB path can have
    const int count = libusb_get_port_numbers(device, ports, static_cast<int>(std::size(ports)));
    std::string path;
    for (int i = 0; i < count; ++i) path += (i > 0 ? "." : "") + std::to_string(ports[i]);
    return path;
}

timeval toTimeval(std::chrono::microseconds us) {
    timeval tv{};
    tv.tv_sec = static_cast<decltype(tv.tv_sec)>(us.count() / 1'000'000);
    tv.tv_usec = static_cast<decltype(tv.tv_usec)>(us.count() % 1'000'000);
    return tv;
}

// Device ids, handles and contexts are indices into the link's own tables.
class LibusbLink final : public UsbLink {
public:
    ~LibusbLink() override {
        for (std::size_t i = 0; i < reads_.size(); ++i) freeAsync(static_cast<UsbContext>(i));
        for (libusb_device_handle* handle : handles_) {
            if (handle != nullptr) libusb_close(handle);
        }
        if (list_ != nullptr) libusb_free_device_list(list_, 1);
        if (context_ != nullptr) libusb_exit(context_);
    }

    void init() override {
        if (context_ == nullptr && libusb_init(&context_) != 0) context_ = nullptr;
    }

    void findBusses() override {}  // libusb-1.0 enumerates busses and devices in one go

    void findDevices() override {
        if (context_ == nullptr) return;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &list);
        if (count < 0) return;  // keep the previous list
        if (list_ != nullptr) libusb_free_device_list(list_, 1);
        list_ = list;
        count_ = static_cast<std::size_t>(count);
    }

    std::vector<UsbBus> busses() override {
        std::vector<UsbBus> result;
        std::vector<std::uint8_t> numbers;  // bus number of each entry of result
        for (std::size_t i = 0; i < count_; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list_[i], &descriptor) != 0) continue;
            const std::uint8_t number = libusb_get_bus_number(list_[i]);
            std::size_t bus = 0;
            while (bus < numbers.size() && numbers[bus] != number) ++bus;
            if (bus == numbers.size()) {
                numbers.push_back(number);
                result.emplace_back();
            }
            result[bus].devices.push_back({descriptor.idVendor, descriptor.idProduct, i,
                                           UsbAddress{number, libusb_get_device_address(list_[i])},
                                           portPath(list_[i])});
        }
        return result;
    }

    std::optional<UsbHandle> open(const UsbDevice& device) override {
        if (device.id >= count_) return std::nullopt;
        libusb_device_handle* handle = nullptr;
        if (const int error = libusb_open(list_[device.id], &handle); error != 0) {
            openFailure_ = UsbOpenFailure{error, libusb_strerror(error)};
            return std::nullopt;
        }
        handles_.push_back(handle);
        return static_cast<UsbHandle>(handles_.size() - 1);
    }

    std::optional<UsbOpenFailure> lastOpenFailure() const override { return openFailure_; }

    int setConfiguration(UsbHandle handle, int configuration) override {
        libusb_device_handle* h = handleOf(handle);
        return h == nullptr ? kUsbErrorInvalidParam : libusb_set_configuration(h, configuration);
    }

    int claimInterface(UsbHandle handle, int interfaceNumber) override {
        libusb_device_handle* h = handleOf(handle);
        return h == nullptr ? kUsbErrorInvalidParam : libusb_claim_interface(h, interfaceNumber);
    }

    int controlMsg(UsbHandle handle, int requestType, int request, int value, int index,
                   std::span<const std::uint8_t> data, int timeoutMs) override {
        libusb_device_handle* h = handleOf(handle);
        if (h == nullptr) return kUsbErrorInvalidParam;
        // An OUT transfer only reads the data; libusb's signature is not const.
        std::vector<unsigned char> copy(data.begin(), data.end());
        return libusb_control_transfer(h, static_cast<std::uint8_t>(requestType),
                                       static_cast<std::uint8_t>(request),
                                       static_cast<std::uint16_t>(value),
                                       static_cast<std::uint16_t>(index), copy.data(),
                                       static_cast<std::uint16_t>(copy.size()),
                                       static_cast<unsigned>(timeoutMs));
    }

    UsbContext bulkSetupAsync(UsbHandle handle, int endpoint) override {
        AsyncRead read;
        read.handle = handleOf(handle);
        read.endpoint = static_cast<unsigned char>(endpoint);
        read.transfer = libusb_alloc_transfer(0);
        reads_.push_back(read);
        return static_cast<UsbContext>(reads_.size() - 1);
    }

    int submitAsync(UsbContext context, std::span<std::uint8_t> buffer) override {
        AsyncRead* read = readOf(context);
        if (read == nullptr || read->transfer == nullptr || read->handle == nullptr)
            return kUsbErrorInvalidParam;
        if (read->inFlight) return kUsbErrorBusy;
        libusb_fill_bulk_transfer(read->transfer, read->handle, read->endpoint, buffer.data(),
                                  static_cast<int>(buffer.size()), onReadDone, read,
                                  kReadTimeoutMs);
        read->completed = 0;
        const int result = libusb_submit_transfer(read->transfer);
        read->inFlight = result == 0;
        return result;
    }

    int reapAsync(UsbContext context, int timeoutMs) override {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        AsyncRead* read = readOf(context);
        // Never submitted, its submit failed, or its read reaped already: nothing to wait for.
        if (read == nullptr || read->transfer == nullptr || !read->inFlight) return kUsbErrorInvalidParam;
        // libusb may return before its time-out (for any other event), so the deadline is
        // checked here on every return.
        while (read->completed == 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0) return kUsbErrorTimeout;
            timeval tv = toTimeval(left);
            libusb_handle_events_timeout_completed(context_, &tv, &read->completed);
        }
        read->inFlight = false;
        return readResult(*read->transfer);
    }

    void freeAsync(UsbContext context) override {
        AsyncRead* read = readOf(context);
        if (read == nullptr || read->transfer == nullptr) return;
        if (read->inFlight) {
            libusb_cancel_transfer(read->transfer);
            // The buffer may be written until the callback of the cancelled read has run, so
            // there is no giving up here: the kernel always hands a cancelled request back.
            while (read->completed == 0) {
                timeval tv = toTimeval(std::chrono::milliseconds(100));
                libusb_handle_events_timeout_completed(context_, &tv, &read->completed);
            }
            read->inFlight = false;
        }
        libusb_free_transfer(read->transfer);
        read->transfer = nullptr;
    }

    void close(UsbHandle handle) override {
        libusb_device_handle* h = handleOf(handle);
        if (h == nullptr) return;
        libusb_close(h);
        handles_[static_cast<std::size_t>(handle)] = nullptr;
    }

private:
    libusb_device_handle* handleOf(UsbHandle handle) const {
        if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) return nullptr;
        return handles_[static_cast<std::size_t>(handle)];
    }

    AsyncRead* readOf(UsbContext context) {
        if (context < 0 || static_cast<std::size_t>(context) >= reads_.size()) return nullptr;
        return &reads_[static_cast<std::size_t>(context)];
    }

    libusb_context* context_ = nullptr;  // null when libusb could not start: no busses
    libusb_device** list_ = nullptr;
    std::size_t count_ = 0;
    std::vector<libusb_device_handle*> handles_;  // null once closed
    std::optional<UsbOpenFailure> openFailure_;
    std::deque<AsyncRead> reads_;  // stable addresses: each is its transfer's user data
};

}  // namespace

std::unique_ptr<UsbLink> makeLibusbLink() { return std::make_unique<LibusbLink>(); }

}  // namespace quorvix
