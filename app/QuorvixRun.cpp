#include "app/QuorvixRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "app/CommandLine.h"
#include "app/ExitStatus.h"
#include "app/FilePlacing.h"
#include "app/NoPictureWarnings.h"
#include "app/PictureControls.h"
#include "app/RunConsole.h"
#include "app/RunOutputs.h"
#include "app/SameFile.h"
#include "app/UsageText.h"
#include "app/WindowPump.h"
#include "capture/DeviceDiscovery.h"
#include "capture/DeviceWait.h"
#include "capture/LibusbLink.h"
#include "capture/ReplayLink.h"
#include "capture/StreamFile.h"
#include "capture/TransferLoop.h"
#include "decode/LineDecoder.h"
#include "display/Backends.h"
#include "display/Snapshot.h"
#include "render/LinePath.h"
#include "render/ModePictures.h"
#include "render/Renderer.h"
#include "sim/VirtualGrabber.h"

namespace quorvix {

namespace {

// Buffers of stream time: the run ends after the buffer that reaches `seconds`.
std::optional<std::uint64_t> bufferLimit(const std::optional<double>& seconds) {
    if (!seconds) return std::nullopt;
    const double buffers = std::ceil(*seconds * static_cast<double>(kBuffersPerSecond));
    if (buffers >= 1.8e19) return std::nullopt;  // beyond any run
    return static_cast<std::uint64_t>(buffers);
}

int signalStatus(const EndSignals& signals) { return kExitSignalBase + signals.received(); }

// "001:004", as lsusb shows bus and device.
std::string addressText(const UsbAddress& address) {
    char text[8];
    std::snprintf(text, sizeof text, "%03u:%03u", address.bus, address.device);
    return text;
}

// "USB id 0815:4711", from the ids the device search matches.
std::string usbIdText() {
    char text[24];
    std::snprintf(text, sizeof text, "USB id %04x:%04x", kGrabberVendorId, kGrabberProductId);
    return text;
}

// The line after "Error: usbOpenDevice failed (1).": what the user can do about it.
void hintNoGrabber(const RunOptions& options, Console& errors) {
    if (options.device) {
        errors.write("quorvix: no grabber (" + usbIdText() + ") at " + addressText(*options.device) +
                     "; --list-devices lists those plugged in\n");
        return;
    }
    errors.write("quorvix: no grabber (" + usbIdText() +
                 ") found: plug it in (--wait waits for it), or run on the virtual grabber with --sim\n");
}

// After "Error: usbOpenDevice failed (2).": the library's reason, and for a device node the
// user may not write, where the rule that gives access is.
void hintNotOpened(const UsbLink& link, Console& errors) {
    const std::optional<UsbOpenFailure> failure = link.lastOpenFailure();
    if (!failure) {
        errors.write("quorvix: the grabber was found but cannot be opened\n");
        return;
    }
    errors.write("quorvix: the grabber cannot be opened: " + failure->reason + "\n");
    if (failure->error != kUsbErrorAccess) return;
    errors.write("quorvix: no permission for its device node: install the package, or copy "
                 "packaging/70-quorvix.rules to /etc/udev/rules.d and run 'udevadm control --reload && "
                 "udevadm trigger' (README, \"Using a real grabber\")\n");
}

// Forcing the polling path (QUORVIX_NO_HOTPLUG=1) lets the tests reach it on a platform with
// hotplug events.
bool hotplugAllowed() {
    const char* noHotplug = std::getenv("QUORVIX_NO_HOTPLUG");
    return noHotplug == nullptr || *noHotplug == '\0';
}

// Waits for a grabber to be plugged in; false when a signal ended the wait.
bool waitForGrabber(const RunOptions& options, Console& errors, const EndSignals& signals) {
    const UsbWaitHooks hooks{
        [&signals] { return signals.received() != 0; },
        [&] {
            if (options.quiet) return;
            errors.write("quorvix: waiting for a grabber (" + usbIdText() + ")" +
                         (options.device ? " at " + addressText(*options.device) : std::string()) +
                         " to be plugged in; Ctrl-C ends the wait\n");
        }};
    return waitForUsbDevice(kGrabberVendorId, kGrabberProductId, {options.device, hotplugAllowed()}, hooks);
}

// --wait during the run: the grabber has gone. One line, then the wait as at the start (the
// virtual grabber's on its own bus list), for any grabber: the transfer loop picks --device's
// by its port, as its address changes with a replug. `again`: it was back but did not open
// (its node not ready yet, or only another grabber there), so the wait pauses first.
// `stopRequested` ends the wait (a signal, or the window closed).
bool waitForReturn(UsbLink& link, const RunOptions& options, Console& errors,
                   const std::function<bool()>& stopRequested, bool again) {
    if (!again) {
        errors.write("quorvix: the grabber has gone; waiting for it to come back; Ctrl-C ends the wait\n");
    } else if (!pauseUnlessStopped(stopRequested)) {
        return false;
    }
    const UsbWaitHooks hooks{stopRequested, [] {}};
    if (options.sim) return waitForLinkDevice(link, kGrabberVendorId, kGrabberProductId, hooks);
    return waitForUsbDevice(kGrabberVendorId, kGrabberProductId, {std::nullopt, hotplugAllowed()}, hooks);
}

// The link the options ask for, and the replay it is if it is one.
struct RunLink {
    std::unique_ptr<UsbLink> link;
    ReplayLink* replay = nullptr;
};

// The link the options ask for; nothing (with the message printed) when it cannot start. A
// replay without a mode takes its mode from the file.
RunLink makeLink(RunSettings& settings, Console& errors) {
    const RunOptions& options = settings.options;
    std::string error;
    if (options.replayPath) {
        std::unique_ptr<ReplayLink> link = ReplayLink::open(*options.replayPath, options.unpaced, errors, error);
        if (!link) {
            errors.write(error + "\n");
            return {};
        }
        link->setLoop(options.loop);
        if (settings.modeFromReplay) {
            const CaptureSettings& recorded = link->recordedSettings();
            if (!modeReads(recorded.mode, recorded.secondSetOffset)) {
                // A header at odds with itself: its mode would read the samples wrongly.
                const std::string modes = modesReading(recorded.secondSetOffset);
                errors.write("quorvix: " + *options.replayPath + " names mode " + std::to_string(recorded.mode) +
                             " in its header, which cannot read the " + sampleFormatName(recorded.secondSetOffset) +
                             " it holds: " +
                             (modes.empty() ? std::string("no mode reads them") : "give the mode (" + modes + ")") +
                             "\n");
                return {};
            }
            if (options.adaptive && !adaptiveMode(recorded.mode)) {
                errors.write(adaptiveRefusal(recorded.mode) + " (as " + *options.replayPath + " was recorded)\n");
                return {};
            }
            settings.runMode = recorded.mode;
            settings.capture = captureSettingsFor(settings.runMode);
            if (!options.quiet) errors.print("quorvix: replaying in mode %d, as recorded\n", settings.runMode);
            if (const std::optional<std::string> warning = modeWarning(settings.runMode)) {
                errors.write(*warning + "\n");
            }
        }
        ReplayLink* replay = link.get();
        return {std::move(link), replay};
    }
    if (options.sim) {
        auto link = makeVirtualGrabber(*options.sim, options.unpaced, error);
        if (!link) errors.write(error + "\n");
        return {std::move(link)};
    }
    return {makeLibusbLink()};
}

int statusOf(LoopEnd end) {
    switch (end) {
    case LoopEnd::Quit:
    case LoopEnd::Stopped:  // the signal's own status is noted by the run
    case LoopEnd::EndOfStream:
    case LoopEnd::DurationReached:
        return kExitDone;
    case LoopEnd::ReadFailed:
        return kExitCaptureFailed;
    case LoopEnd::RecordFailed:
        return kExitBadUsage;
    }
    return kExitCaptureFailed;
}

}  // namespace

int runQuorvix(const RunSettings& given, Console& out, Console& errors, const EndSignals& signals) {
    const RunOptions& options = given.options;
    for (const std::optional<std::string>& refusal : {sameFileRefusal(options), existingTakeRefusal(options)}) {
        if (!refusal) continue;
        errors.write(*refusal + "\n");
        return kExitBadUsage;
    }
    std::string snapshotError;
    if (options.snapshotPath && !checkSnapshotPath(*options.snapshotPath, snapshotError)) {
        errors.write(snapshotError + "\n");
        return kExitBadUsage;
    }
    // The virtual grabber is there from the start; --wait waits only for it to come back.
    if (options.wait && !options.sim && !waitForGrabber(options, errors, signals)) return signalStatus(signals);
    RunSettings settings = given;
    const RunLink made = makeLink(settings, errors);
    if (!made.link) return kExitBadUsage;
    return runOnLink(*made.link, settings, out, errors, signals, made.replay);
}

int runOnLink(UsbLink& link, const RunSettings& settings, Console& out, Console& errors,
              const EndSignals& signals, ReplayLink* replay) {
    const RunOptions& options = settings.options;
    const CaptureSettingsBytes settingsBytes = settings.capture.bytes();
    ExitStatus status;
    std::unique_ptr<StreamRecorder> recorder;
    if (options.recordPath) {
        const StreamRecorder::ReaderWait wait{
            [&] { errors.write("quorvix: waiting for a reader of " + *options.recordPath + "; Ctrl-C ends the wait\n"); },
            [&signals] { return signals.received() != 0; }};
        std::string error;
        recorder = StreamRecorder::create(*options.recordPath, settingsBytes, error,
                                          {placingRules(options, "--record"), {}}, wait);
        if (!recorder && error.empty()) return signalStatus(signals);
        if (!recorder) {
            errors.write(error + "\n");
            return kExitBadUsage;
        }
    }
    RunOutputs outputs;
    if (!outputs.open(settings, errors)) return kExitBadUsage;
    const std::unique_ptr<LineDecoder> decoder = LineDecoder::create(settings.capture.secondSetOffset);
    if (!decoder) {
        errors.write("quorvix: out of memory for the line store\n");
        return kExitCaptureFailed;
    }

    TransferLoop loop(link, out, errors, steadyReportClock(), options.quiet ? LoopOutput::Quiet : LoopOutput::Full);
    switch (loop.start(settingsBytes, options.device)) {
    case StartResult::NoDevice:
        hintNoGrabber(options, errors);
        return kExitCaptureFailed;
    case StartResult::NotOpened:
        hintNotOpened(link, errors);
        return kExitCaptureFailed;
    case StartResult::Refused:
        return kExitBadUsage;
    case StartResult::Streaming:
        break;
    }

    // A quiet run: the display's only line on `errors` is the start-up notice of a headless
    // fallback, and mode 6's "*" marks (its first fields, and a frame whose jobs were late) are
    // no errors either.
    Console silent(nullptr);
    const std::unique_ptr<DisplayBackend> display = openDisplayBackend(
        {.headless = options.headless, .trueShape = options.aspect, .snapshotShape = options.snapshotShape}, out,
        options.quiet ? silent : errors);
    outputs.showOn(*display, settings.runMode, options.adaptive);
    const RenderSettings renderSettings{settings.runMode, settings.adjust, settings.capture.secondSetOffset,
                                        options.deterministic, options.adaptive};
    const StreamState& stream = loop.stream();
    Renderer renderer(renderSettings, *decoder, LiveStreamValues{stream.status.refBlank, stream.packetCount},
                      outputs.sink(), options.quiet ? silent : out);

    LoopHooks hooks;
    // A mode without a picture decodes nothing: its packets are only counted.
    if (modePicture(settings.runMode, options.adaptive) != nullptr) hooks.packetSink = LinePath{*decoder, renderer};
    // The window's status lines: the report's figures, mode 6's view and the picture settings,
    // handed down as values.
    ViewStatus viewStatus{.runMode = settings.runMode};
    hooks.reported = [&viewStatus](const ReportSummary& report) {
        viewStatus.reported = true;
        viewStatus.dfPAL = report.dfPAL;
        viewStatus.frameErrors = report.frameErrors;
        viewStatus.noSignal = report.noSignal;
    };
    // Space pauses only a replay that keeps to the stream's pace.
    ReplayLink* const pausable = replay != nullptr && replay->paced() ? replay : nullptr;
    WindowPump pump(*display, renderer, viewStatus, outputs.window(), pausable, signals, settings.adjust);
    hooks.pump = [&pump] { return pump(); };
    hooks.dfPAL = [&decoder] { return decoder->dfPAL(); };
    hooks.viewPassTime = [&renderer] { return renderer.takeViewPassTime(); };
    if (recorder) {
        hooks.recordBuffer = [&recorder](std::span<const std::uint8_t> buffer) {
            const WholeWrite whole;  // a second signal waits for the buffer
            return recorder->write(buffer);
        };
    }
    // A run without a window whose only output that takes the stream has ended (its pipe's
    // reader went away) has nothing left to do; a recording still going, or a window, keeps it.
    const auto nothingLeft = [&] { return !recorder && !display->showsWindow() && outputs.streamOutputsEnded(); };
    hooks.stopRequested = [&] { return signals.received() != 0 || nothingLeft(); };
    if (options.wait) {
        // The window stays live while the grabber is away: its pump runs between the looks,
        // and closing it ends the wait as Esc ends the run.
        const auto stopWaiting = [&signals, &hooks] { return signals.received() != 0 || hooks.pump(); };
        hooks.waitForDevice = [&, stopWaiting](bool again) {
            return waitForReturn(link, options, errors, stopWaiting, again);
        };
    }
    const LoopEnd end = loop.run(hooks, bufferLimit(options.durationSeconds));
    status.note(statusOf(end));
    if (end == LoopEnd::Stopped && signals.received() == 0) errors.write("quorvix: nothing is left to write to; the run ends\n");

    if (recorder && !recorder->finish()) {
        errors.write(recorder->error() + "\n");
        status.note(kExitBadUsage);
    }
    // Closed before a finished replay's window waits for the user: the files are whole by then.
    if (!outputs.finish(renderer.picture(), stream.scannedSlots)) status.note(kExitBadUsage);
    if (end == LoopEnd::EndOfStream && display->showsWindow() && renderer.picture()) {
        pump.showUntilClosed(*renderer.picture());
    }
    if (pump.adjust() != settings.adjust) {
        errors.write("quorvix: to start with these picture settings: " +
                     repeatingCommandLine(settings.arguments, settings.runMode, pump.adjust()) + "\n");
    }
    if (signals.received() != 0) status.note(signalStatus(signals));
    return status.value();
}

int listDevices(UsbLink& link, Console& out, Console& errors) {
    link.init();
    std::vector<UsbDevice> grabbers = findGrabbers(link, kGrabberVendorId, kGrabberProductId);
    // In the order lsusb shows them, whatever order the library's list has.
    std::sort(grabbers.begin(), grabbers.end(), [](const UsbDevice& a, const UsbDevice& b) {
        return std::pair(a.address.bus, a.address.device) < std::pair(b.address.bus, b.address.device);
    });
    for (const UsbDevice& device : grabbers) {
        out.print("%s  port %s  %04x:%04x\n", addressText(device.address).c_str(),
                  device.portPath.empty() ? "-" : device.portPath.c_str(), device.vendorId, device.productId);
    }
    if (!grabbers.empty()) return kExitDone;
    errors.write("quorvix: no grabber (" + usbIdText() + ") found\n");
    return kExitCaptureFailed;
}

int quorvixMain(std::span<const std::string> args, Console& out, Console& errors) {
    const CommandLine line = parseCommandLine(args);
    switch (line.action) {
    case CommandLine::Action::Error:
        errors.write(line.message + "\n");
        return kExitBadUsage;
    case CommandLine::Action::Help:
        writeHelp(out);
        return kExitDone;
    case CommandLine::Action::Version:
        writeVersion(out);
        return kExitDone;
    case CommandLine::Action::Usage:
        writeUsage(out);
        return kExitDone;
    case CommandLine::Action::ListDevices:
        return listDevices(*makeLibusbLink(), out, errors);
    case CommandLine::Action::Run:
        break;
    }
    if (!line.notice.empty()) errors.write(line.notice + "\n");
    const EndSignals signals;
    RunSettings settings = line.settings;
    settings.arguments.assign(args.begin(), args.end());
    return runQuorvix(settings, runConsole(settings.options, out, errors), errors, signals);
}

}  // namespace quorvix
