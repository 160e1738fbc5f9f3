#pragma once
// A scripted UsbLink for the capture tests: a bus list with per-device open results, reads that
// complete with scripted buffers or results, and a log of every call. It keeps the link's
// contract (capture/UsbLink.h) except that nothing blocks: a reap with no scripted outcome
// left times out at once. Each reap takes the next scripted outcome, whichever queued read
// it is on; the device's set-up calls return 0; close only notes the call.
#include <cstdint>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/Transfer.h"
#include "capture/UsbLink.h"

namespace quorvix::test {

struct FakeDevice {
    std::uint16_t vendorId = kGrabberVendorId;
    std::uint16_t productId = kGrabberProductId;
    bool opens = true;
    UsbAddress address{};
    const char* portPath = "";
};

// One reap's outcome: a full buffer with these bytes, or a bare result (error, short count).
struct FakeReap {
    std::vector<std::uint8_t> bytes;  // copied into the slot's buffer when result is 65536
    int result = static_cast<int>(kTransferBytes);
};

class FakeUsbLink : public UsbLink {
public:
    std::vector<std::vector<FakeDevice>> bus;  // busses, each a list of devices
    std::deque<FakeReap> reaps;                // in order; when empty, reaps time out
    std::vector<std::string> calls;            // "open 0.1", "control ...", "submit 2", ...
    std::vector<std::uint8_t> controlData;
    std::optional<std::string> refusalText;
    std::optional<UsbOpenFailure> openFailure;  // what lastOpenFailure reports
    std::function<void()> onReap;               // called at the start of every reap
    int goneSubmits = 0;  // the next this many submits find the device gone: kUsbErrorNoDevice

    struct Read {
        std::span<std::uint8_t> buffer;
        bool queued = false;
        bool freed = false;
    };
    std::vector<Read> readSlots;

    void init() override { calls.push_back("init"); }
    void findBusses() override { calls.push_back("findBusses"); }
    void findDevices() override { calls.push_back("findDevices"); }
    std::vector<UsbBus> busses() override {
        std::vector<UsbBus> out;
        for (std::size_t b = 0; b < bus.size(); ++b) {
            UsbBus entry;
            for (std::size_t d = 0; d < bus[b].size(); ++d) {
                entry.devices.push_back(UsbDevice{bus[b][d].vendorId, bus[b][d].productId, b * 100 + d, bus[b][d].address,
                                                   bus[b][d].portPath});
            }
            out.push_back(entry);
        }
        return out;
    }
    std::optional<UsbHandle> open(const UsbDevice& device) override {
        calls.push_back("open " + std::to_string(device.id / 100) + "." + std::to_string(device.id % 100));
        const std::size_t b = device.id / 100, d = device.id % 100;
        if (b >= bus.size() || d >= bus[b].size() || !bus[b][d].opens) return std::nullopt;
        return static_cast<UsbHandle>(1000 + device.id);
    }
    int setConfiguration(UsbHandle handle, int configuration) override {
        calls.push_back("configuration " + std::to_string(handle) + " " + std::to_string(configuration));
        return 0;
    }
    int claimInterface(UsbHandle handle, int interfaceNumber) override {
        calls.push_back("claim " + std::to_string(handle) + " " + std::to_string(interfaceNumber));
        return 0;
    }
    int controlMsg(UsbHandle handle, int requestType, int request, int value, int index,
                   std::span<const std::uint8_t> data, int timeoutMs) override {
        calls.push_back("control " + std::to_string(handle) + " " + std::to_string(requestType) + " " +
                        std::to_string(request) + " " + std::to_string(value) + " " + std::to_string(index) + " " +
                        std::to_string(data.size()) + " " + std::to_string(timeoutMs));
        controlData.assign(data.begin(), data.end());
        return static_cast<int>(data.size());
    }
    UsbContext bulkSetupAsync(UsbHandle handle, int endpoint) override {
        calls.push_back("setup " + std::to_string(handle) + " " + std::to_string(endpoint));
        readSlots.emplace_back();
        return static_cast<UsbContext>(readSlots.size() - 1);
    }
    int submitAsync(UsbContext context, std::span<std::uint8_t> buffer) override {
        calls.push_back("submit " + std::to_string(context) + " " + std::to_string(buffer.size()));
        Read* read = find(context);
        if (!read || read->freed) return kUsbErrorInvalidParam;
        if (read->queued) return kUsbErrorBusy;
        read->buffer = buffer;  // kept even when the device has gone, so that its free is seen
        if (goneSubmits > 0) {
            --goneSubmits;
            return kUsbErrorNoDevice;
        }
        read->queued = true;
        return 0;
    }
    int reapAsync(UsbContext context, int timeoutMs) override {
        calls.push_back("reap " + std::to_string(context) + " " + std::to_string(timeoutMs));
        if (onReap) onReap();
        Read* found = find(context);
        if (!found || !found->queued) return kUsbErrorInvalidParam;
        Read& read = *found;
        if (reaps.empty()) return kUsbErrorTimeout;
        FakeReap next = std::move(reaps.front());
        reaps.pop_front();
        read.queued = false;
        if (next.result == static_cast<int>(kTransferBytes)) {
            // std::copy rather than memcpy: a reap without bytes has no data pointer at all.
            std::fill(read.buffer.begin(), read.buffer.end(), std::uint8_t{0});
            std::copy_n(next.bytes.begin(), std::min(next.bytes.size(), read.buffer.size()), read.buffer.begin());
        }
        return next.result;
    }
    void freeAsync(UsbContext context) override {
        calls.push_back("free " + std::to_string(context));
        if (Read* read = find(context)) {
            read->queued = false;
            read->freed = true;
        }
    }
    void close(UsbHandle handle) override { calls.push_back("close " + std::to_string(handle)); }
    std::optional<std::string> refusal() const override { return refusalText; }
    std::optional<UsbOpenFailure> lastOpenFailure() const override { return openFailure; }

    Read* find(UsbContext context) {
        if (context < 0 || static_cast<std::size_t>(context) >= readSlots.size()) return nullptr;
        return &readSlots[static_cast<std::size_t>(context)];
    }

    // How many calls start with `prefix`.
    std::size_t count(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

}  // namespace quorvix::test
