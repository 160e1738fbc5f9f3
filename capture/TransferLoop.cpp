/*
 * Opens the grabber, keeps a ring of bulk reads queued and handles each full buffer in turn:
 * record, scan, queue again, report, pump. scan counts packets and field starts into the counters
 * and stream state, which the report and the packet sink then see. Reads exist only while
 * streaming_ is set, and the ends of run go through shutDown, which releases them before their
 * memory. When a grabber disappears and a wait hook is given, reconnect opens it again and run
 * carries on with the same counts.
 */
#include "capture/TransferLoop.h"

#include "base/IntegerArithmetic.h"
#include "capture/DeviceDiscovery.h"
#include "capture/ReadFailure.h"

namespace quorvix {

TransferLoop::TransferLoop(UsbLink& link, Console& console, Console& errors, ReportClock clock, LoopOutput output)
    : link_(link),
      console_(console),
      errors_(errors),
      chatter_(output == LoopOutput::Quiet ? silent_ : console),
      report_(std::move(clock)) {}

TransferLoop::~TransferLoop() { shutDown(); }

StartResult TransferLoop::start(const CaptureSettingsBytes& settings, const std::optional<UsbAddress>& device) {
    settings_ = settings;
    device_ = device;
    link_.init();
    const UsbOpenResult opened = usbOpenDevice(link_, handle_, kGrabberVendorId, kGrabberProductId, device, &grabber_);
    if (opened != UsbOpenResult::Opened) {
        console_.print("Error: usbOpenDevice failed (%i).\n", static_cast<int>(opened));
        return opened == UsbOpenResult::NoDevice ? StartResult::NoDevice : StartResult::NotOpened;
    }
    chatter_.write("Ok, Device found.\n\n");
    setUp();
    // The link is asked after setUp, which sends the settings, and before any read is queued, so a
    // refusal leaves no reads to release.
    if (const auto why = link_.refusal()) {
        errors_.write(*why + "\n");
        return StartResult::Refused;
    }
    queueReads();
    // Only a start clears the counters; reconnect does not come through here, so a buffer limit
    // goes on counting across a replug.
    counters_ = LoopCounters{};
    return StartResult::Streaming;
}

void TransferLoop::setUp() {
    // The results are not examined: a device that does not stream shows up as a failed reap.
    link_.setConfiguration(handle_, kConfiguration);
    // The interface belongs to the active configuration, so the configuration is set before the
    // claim.
    link_.claimInterface(handle_, kInterface);
    link_.controlMsg(handle_, kSettingsRequestType, kSettingsRequest, kSettingsValue, kSettingsIndex, settings_,
                     kSettingsTimeoutMs);
}

bool TransferLoop::queueReads() {
    bool gone = false;
    for (Slot& slot : slots_) {
        slot.buffer = std::make_unique<std::uint8_t[]>(kTransferBytes);
        slot.context = link_.bulkSetupAsync(handle_, kStreamEndpoint);
        // The loop goes on after a failed submit, so that each slot has its own context and buffer
        // by the time shutDown releases them all.
        gone |= link_.submitAsync(slot.context, std::span(slot.buffer.get(), kTransferBytes)) == kUsbErrorNoDevice;
    }
    // Set even when a submit failed, because shutDown does nothing without it and the contexts
    // just made would stay.
    streaming_ = true;
    return !gone;
}

bool TransferLoop::reconnect(const LoopHooks& hooks) {
    link_.close(handle_);
    // Each continue below sets again, so the hook learns that its last answer did not lead to a
    // running stream.
    for (bool again = false;; again = true) {
        if (!hooks.waitForDevice(again)) return false;
        // The start's choice of grabber and its settings, which the link took then; but a
        // replug gives a grabber a new address, so --device's is the one on its port now.
        std::optional<UsbAddress> only = device_;
        if (device_ && !grabber_.portPath.empty()) {
            // Without a match on the port the loop waits again, so another grabber plugged in
            // elsewhere is not taken instead.
            only = addressOnPort();
            if (!only) continue;
        }
        if (usbOpenDevice(link_, handle_, kGrabberVendorId, kGrabberProductId, only, &grabber_) !=
            UsbOpenResult::Opened) {
            continue;
        }
        setUp();
        if (queueReads()) {
            chatter_.write("Ok, Device found.\n\n");
            report_.deviceReplaced();
            return true;
        }
        shutDown();  // it went again before its reads were queued
        link_.close(handle_);
    }
}

void TransferLoop::scan(std::span<const std::uint8_t> buffer, const PacketSink& sink) {
    const std::uint64_t firstSlot = stream_.scannedSlots;
    // A tail shorter than a packet is skipped. Idle packets still take up a slot, so the offset
    // alone gives a packet's place in stream time.
    for (std::size_t offset = 0; offset + kPacketBytes <= buffer.size(); offset += kPacketBytes) {
        const LinePacket packet{buffer.subspan(offset).first<kPacketBytes>()};
        const std::uint8_t flags = packet.flags();
        if ((flags & kFlagValid) == 0) {
            ++counters_.idlePackets;
            continue;
        }
        // The counters wrap instead of overflowing.
        std::int32_t& lineInField = stream_.place.lineInField;
        lineInField = wrappingAdd(lineInField, 1);
        // A separate load and store is enough because only the loop's thread writes this count;
        // other threads just read it.
        stream_.packetCount.store(wrappingAdd(stream_.packetCountNow(), 1), std::memory_order_relaxed);
        if (flags & kFlagFieldStart) {
            // The field that ends here, its own start packet included, must hold 312 or 313 lines.
            if (lineInField != 312 && lineInField != 313) ++counters_.frameErrors;
            // Runs before the sink, which thus gets the start packet with the new field's place.
            // In the third buffer, packet 10 has slot 2048 + 10 = 2058.
            stream_.startField(packet, firstSlot + offset / kPacketBytes);
        }
        if (sink) sink(packet, stream_.place);
    }
    stream_.scannedSlots = firstSlot + buffer.size() / kPacketBytes;
}

LoopEnd TransferLoop::run(const LoopHooks& hooks, std::optional<std::uint64_t> bufferLimit) {
    std::size_t slotIndex = 0;
    for (;;) {
        if (hooks.stopRequested && hooks.stopRequested()) {
            shutDown();
            return LoopEnd::Stopped;
        }
        // Tested before the reap, so a limit of 0 ends without reading and a limit of 160 handles
        // 160 buffers, 10 seconds of stream.
        if (bufferLimit && counters_.buffersReaped >= *bufferLimit) {
            console_.write("End of stream.\n");
            shutDown();
            return LoopEnd::DurationReached;
        }
        Slot& slot = slots_[slotIndex];
        const int received = link_.reapAsync(slot.context, kReapTimeoutMs);
        if (received == kEndOfStream) {
            console_.write("End of stream.\n");
            shutDown();
            return LoopEnd::EndOfStream;
        }
        // A short read counts as a failure too: a positive count below 65536 ends up here like a
        // negative code.
        if (received != static_cast<int>(kTransferBytes)) {
            console_.print("Error: usb_reap_async(%i)\n", received);
            // A grabber that has gone and is waited for says so in the wait's own line.
            const bool waitForIt = received == kUsbErrorNoDevice && hooks.waitForDevice;
            if (!waitForIt) errors_.write(readFailureLine(received) + "\n");
            // The reads must be released before reconnect closes the handle they were set up on.
            shutDown();
            if (!waitForIt) return LoopEnd::ReadFailed;
            if (!reconnect(hooks)) return LoopEnd::Stopped;
            slotIndex = 0;  // the reads were queued again from the first slot on
            continue;
        }
        counters_.bytesSinceReport += static_cast<std::uint32_t>(kTransferBytes);
        const std::span<const std::uint8_t> buffer(slot.buffer.get(), kTransferBytes);
        if (hooks.recordBuffer && !hooks.recordBuffer(buffer)) {
            shutDown();
            return LoopEnd::RecordFailed;
        }
        scan(buffer, hooks.packetSink);
        // Once queued again the buffer may be overwritten, so recording and scanning come first,
        // and a sink must copy what it wants to keep.
        link_.submitAsync(slot.context, std::span(slot.buffer.get(), kTransferBytes));
        // Slots are reaped in the order they were queued, 0, 1, 2, 3, 0, which keeps the buffers
        // in stream order.
        slotIndex = (slotIndex + 1) % kSlotCount;
        // The count is not yet raised for this buffer, so reports follow buffers 1, 17, 33 and so
        // on.
        if (counters_.buffersReaped % kReportPeriod == 0) {
            const ReportSummary summary = report_.run(chatter_, counters_, stream_.status,
                                                      ReportInputs{hooks.dfPAL ? hooks.dfPAL() : 0.0, hooks.viewPassTime ? hooks.viewPassTime() : 0});
            if (hooks.reported) hooks.reported(summary);
        }
        if (hooks.pump && hooks.pump()) {
            shutDown();
            return LoopEnd::Quit;
        }
        ++counters_.buffersReaped;
    }
}

std::optional<UsbAddress> TransferLoop::addressOnPort() {
    for (const UsbDevice& found : findGrabbers(link_, kGrabberVendorId, kGrabberProductId)) {
        // A port path is only unique within its bus, so both must match; the device address is
        // ignored because a replug changes it.
        if (found.address.bus == grabber_.address.bus && found.portPath == grabber_.portPath) return found.address;
    }
    return std::nullopt;
}

void TransferLoop::shutDown() {
    // Makes repeated calls harmless: the destructor runs this again after run has ended, and the
    // contexts must not be freed twice.
    if (!streaming_) return;
    streaming_ = false;
    for (Slot& slot : slots_) {
        // Releasing the context cancels its read and waits for it; only then may the buffer go.
        link_.freeAsync(slot.context);
        slot.buffer.reset();
    }
}

}  // namespace quorvix
