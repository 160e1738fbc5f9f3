#include "sim/VirtualGrabber.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <thread>
#include <vector>

#include "sim/ImpairmentSchedule.h"
#include "sim/VirtualDevice.h"

namespace quorvix {

namespace {

using Clock = std::chrono::steady_clock;

// One device 0815:4711 on one bus. Reads complete in the order they were queued, each with
// the next slots of the device; paced, slot k is due k / 16384 s after streaming began and
// slots that pass while no read is queued carry nothing (the device FIFO fills instead).
// The overrun aid acts out its half second of slots at once: the host never waits for it,
// and the pacing goes on as if those slots had taken no time.
class VirtualGrabberLink final : public UsbLink {
public:
    VirtualGrabberLink(const SimOptions& options, Scene scene, bool unpaced)
        : options_(options), scene_(std::move(scene)), device_(options_, scene_), unpaced_(unpaced),
          impairments_(options) {}

    void init() override {}
    void findBusses() override {}
    void findDevices() override {}

    std::vector<UsbBus> busses() override {
        catchUp();
        replugWhenDue();
        UsbBus bus;
        if (!unplugged_) bus.devices.push_back(UsbDevice{kGrabberVendorId, kGrabberProductId, 0, {}, {}});
        return {bus};
    }

    std::optional<UsbHandle> open(const UsbDevice& device) override {
        catchUp();
        replugWhenDue();
        if (unplugged_ || device.id != 0) return std::nullopt;
        return UsbHandle{1};
    }

    int setConfiguration(UsbHandle, int) override { return unplugged_ ? kUsbErrorNoDevice : 0; }
    int claimInterface(UsbHandle, int) override { return unplugged_ ? kUsbErrorNoDevice : 0; }

    int controlMsg(UsbHandle, int requestType, int request, int value, int index, std::span<const std::uint8_t> data,
                   int) override {
        catchUp();
        if (unplugged_) return kUsbErrorNoDevice;
        const bool wasStreaming = device_.streaming();
        if (!device_.control(requestType, request, value, index, data)) return kUsbErrorPipe;
        if (!wasStreaming) streamStart_ = Clock::now();
        return static_cast<int>(data.size());
    }

    UsbContext bulkSetupAsync(UsbHandle, int endpoint) override {
        contexts_.push_back(Read{endpoint});
        return static_cast<UsbContext>(contexts_.size() - 1);
    }

    int submitAsync(UsbContext context, std::span<std::uint8_t> buffer) override {
        catchUp();
        Read* read = find(context);
        if (!read || read->state == Read::Freed || read->endpoint != kStreamEndpoint) return kUsbErrorInvalidParam;
        if (read->state != Read::Idle) return kUsbErrorBusy;  // queued, or done and not yet reaped
        if (unplugged_) return kUsbErrorNoDevice;
        *read = Read{read->endpoint, Read::Queued, buffer};
        queue_.push_back(context);
        return 0;
    }

    int reapAsync(UsbContext context, int timeoutMs) override {
        Read* read = find(context);
        if (!read || read->state == Read::Idle || read->state == Read::Freed) return kUsbErrorInvalidParam;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            if (unpaced_)
                advance(device_.slotsElapsed() + slotsUntilDone(context));
            else
                catchUp();
            if (read->state == Read::Done) {
                read->state = Read::Idle;
                return read->result;
            }
            if (unplugged_) return kUsbErrorNoDevice;
            const auto now = Clock::now();
            if (now >= deadline) return kUsbErrorTimeout;
            if (unpaced_ && !stalled_ && device_.streaming()) continue;
            auto wake = deadline;
            if (!stalled_ && device_.streaming())
                wake = std::min(wake, dueTime(device_.slotsElapsed() + slotsUntilDone(context)));
            std::this_thread::sleep_until(wake);
        }
    }

    void freeAsync(UsbContext context) override {
        Read* read = find(context);
        if (!read) return;
        std::erase(queue_, context);
        read->state = Read::Freed;
    }

private:
    struct Read {
        int endpoint = 0;
        enum State { Idle, Queued, Done, Freed } state = Idle;
        std::span<std::uint8_t> buffer{};
        std::size_t packets = 0;  // slots filled so far
        int result = 0;

        std::size_t capacity() const { return buffer.size() / kPacketBytes; }
    };

    Read* find(UsbContext context) {
        if (context < 0 || static_cast<std::size_t>(context) >= contexts_.size()) return nullptr;
        return &contexts_[static_cast<std::size_t>(context)];
    }

    void complete(UsbContext context, int result) {
        Read& read = contexts_[static_cast<std::size_t>(context)];
        read.state = Read::Done;
        read.result = result;
        std::erase(queue_, context);
    }

    // Slots until `context` is full, if no event intervenes: the reads ahead of it first.
    std::int64_t slotsUntilDone(UsbContext context) const {
        std::int64_t slots = 0;
        for (const UsbContext queued : queue_) {
            const Read& read = contexts_[static_cast<std::size_t>(queued)];
            slots += static_cast<std::int64_t>(read.capacity() - read.packets);
            if (queued == context) break;
        }
        return std::max<std::int64_t>(slots, 1);
    }

    Clock::time_point dueTime(std::int64_t slot) const {
        return streamStart_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                  static_cast<double>(slot - actedOutSlots_) / kSlotsPerSecond));
    }

    // Paced: every slot whose due time has come has passed.
    void catchUp() {
        if (unpaced_ || !device_.streaming()) return;
        const double seconds = std::chrono::duration<double>(Clock::now() - streamStart_).count();
        advance(static_cast<std::int64_t>(std::floor(seconds * kSlotsPerSecond)) + 1 + actedOutSlots_);
    }

    // Runs the device's slots up to `target`, with the reads queued now and the events.
    void advance(std::int64_t target) {
        if (!device_.streaming()) return;
        while (!unplugged_ && !stalled_ && device_.slotsElapsed() < target) {
            const std::int64_t slot = device_.slotsElapsed();
            const auto due = impairments_.dueAt(slot);
            if (due == ImpairmentSchedule::Event::Unplug) {
                unplugged_ = true;
                unpluggedAt_ = Clock::now();
                unplugSlot_ = slot;
                while (!queue_.empty()) complete(queue_.front(), kUsbErrorNoDevice);
                return;
            }
            if (due == ImpairmentSchedule::Event::Stall) {
                stalled_ = true;
                return;
            }
            if (due == ImpairmentSchedule::Event::ShortRead && !queue_.empty()) {
                impairments_.shortReadDone();
                const Read& head = contexts_[static_cast<std::size_t>(queue_.front())];
                complete(queue_.front(), static_cast<int>(head.packets * kPacketBytes));
                continue;
            }
            // Up to the next event or the target, the slots run alike.
            if (impairments_.inOverrun(slot)) {
                // The whole window at once, whatever the target: its slots carry nothing and
                // take no time.
                const std::int64_t end = impairments_.nextEventAfter(slot).value_or(slot + 1);
                device_.passSlots(end - slot);
                actedOutSlots_ += end - slot;
                continue;
            }
            const std::int64_t boundary = std::min(target, impairments_.nextEventAfter(slot).value_or(target));
            if (queue_.empty()) {
                device_.passSlots(boundary - slot);
                continue;
            }
            Read& head = contexts_[static_cast<std::size_t>(queue_.front())];
            const auto count = std::min<std::int64_t>(boundary - slot, static_cast<std::int64_t>(head.capacity() - head.packets));
            device_.fillSlots(head.buffer.subspan(head.packets * kPacketBytes, static_cast<std::size_t>(count) * kPacketBytes));
            head.packets += static_cast<std::size_t>(count);
            if (head.packets == head.capacity()) complete(queue_.front(), static_cast<int>(head.packets * kPacketBytes));
        }
    }

    // The unplugged device is plugged in again, a fresh one that waits for its settings, once
    // its time away has passed. Its slots restart at 0 (where the schedule's unplug was).
    void replugWhenDue() {
        if (!unplugged_ || !options_.replug) return;
        const auto away = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*options_.replug));
        if (Clock::now() - unpluggedAt_ < away) return;
        device_ = VirtualDevice(options_, scene_);
        impairments_.replugged(unplugSlot_);
        unplugged_ = false;
        stalled_ = false;
        actedOutSlots_ = 0;
    }

    SimOptions options_;
    Scene scene_;  // for a fresh device at a replug
    VirtualDevice device_;
    bool unpaced_;
    ImpairmentSchedule impairments_;
    bool unplugged_ = false;
    Clock::time_point unpluggedAt_{};
    std::int64_t unplugSlot_ = 0;
    bool stalled_ = false;
    Clock::time_point streamStart_{};
    std::int64_t actedOutSlots_ = 0;  // of the overrun window, passed at once
    std::vector<Read> contexts_;
    std::deque<UsbContext> queue_;  // queued reads, oldest first
};

}  // namespace

std::unique_ptr<UsbLink> makeVirtualGrabber(const SimOptions& options, bool unpaced, std::string& error) {
    auto scene = loadScene(options.scene, error);
    if (!scene) return nullptr;
    return std::make_unique<VirtualGrabberLink>(options, std::move(*scene), unpaced);
}

}  // namespace quorvix
