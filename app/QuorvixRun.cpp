#include "app/QuorvixRun.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/CommandLine.h"
#include "app/UsageText.h"
#include "capture/LibusbLink.h"
#include "capture/ReplayLink.h"
#include "capture/StreamFile.h"
#include "capture/TransferLoop.h"
#include "decode/LineDecoder.h"
#include "display/Backends.h"
#include "display/Snapshot.h"
#include "render/Renderer.h"
#include "sim/VirtualGrabber.h"

namespace quorvix {

namespace {

constexpr int kExitBadFile = 2;

// Buffers of stream time: the run ends after the buffer that reaches `seconds`.
std::optional<std::uint64_t> bufferLimit(const std::optional<double>& seconds) {
    if (!seconds) return std::nullopt;
    const double buffers = std::ceil(*seconds * static_cast<double>(kBuffersPerSecond));
    if (buffers >= 1.8e19) return std::nullopt;  // beyond any run
    return static_cast<std::uint64_t>(buffers);
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// The link the options ask for; nothing (with the message printed) when it cannot start.
std::unique_ptr<UsbLink> makeLink(const RunOptions& options, Console& errors) {
    std::string error;
    if (options.replayPath) {
        auto link = ReplayLink::open(*options.replayPath, options.unpaced, errors, error);
        if (!link) errors.write(error + "\n");
        return link;
    }
    if (options.sim) {
        auto link = makeVirtualGrabber(*options.sim, options.unpaced, error);
        if (!link) errors.write(error + "\n");
        return link;
    }
    return makeLibusbLink();
}

// Saves the picture the run has made; false when the file could not be written.
bool writeSnapshot(const RunSettings& settings, const Renderer& renderer, Console& errors) {
    const std::string& path = *settings.options.snapshotPath;
    const ImageWindow* window = renderer.imageWindow();
    if (!window) {
        errors.print("quorvix: mode %d has no picture; no snapshot written\n", settings.runMode);
        return true;
    }
    if (!saveSnapshot(*window, path)) {
        errors.write("quorvix: cannot write snapshot " + path + "\n");
        return false;
    }
    return true;
}

}  // namespace

int runQuorvix(const RunSettings& settings, Console& out, Console& errors) {
    const RunOptions& options = settings.options;
    if (options.replayPath && options.recordPath && sameFile(*options.replayPath, *options.recordPath)) {
        errors.write("quorvix: --record would overwrite the replayed file " + *options.recordPath + "\n");
        return kExitBadFile;
    }
    std::string snapshotError;
    if (options.snapshotPath && !checkSnapshotPath(*options.snapshotPath, snapshotError)) {
        errors.write(snapshotError + "\n");
        return kExitBadFile;
    }
    const std::unique_ptr<UsbLink> link = makeLink(options, errors);
    if (!link) return kExitBadFile;
    return runOnLink(*link, settings, out, errors);
}

int runOnLink(UsbLink& link, const RunSettings& settings, Console& out, Console& errors) {
    const RunOptions& options = settings.options;
    const CaptureSettingsBytes settingsBytes = settings.capture.bytes();
    std::unique_ptr<StreamRecorder> recorder;
    if (options.recordPath) {
        std::string error;
        recorder = StreamRecorder::create(*options.recordPath, settingsBytes, error);
        if (!recorder) {
            errors.write(error + "\n");
            return kExitBadFile;
        }
    }

    TransferLoop loop(link, out, errors);
    switch (loop.start(settingsBytes)) {
    case StartResult::NoDevice:
        return 0;
    case StartResult::Refused:
        return kExitBadFile;
    case StartResult::Streaming:
        break;
    }

    const std::unique_ptr<DisplayBackend> display = openDisplayBackend({.headless = options.headless, .trueShape = options.aspect}, out, errors);
    LineDecoder decoder(settings.capture.secondSetOffset);
    const RenderSettings renderSettings{settings.runMode, settings.adjust, settings.capture.secondSetOffset,
                                        options.deterministic};
    const StreamState& stream = loop.stream();
    Renderer renderer(renderSettings, decoder, LiveStreamValues{stream.status.refBlank, stream.packetCount}, *display,
                      out);

    LoopHooks hooks;
    hooks.packetSink = [&renderer](LinePacket packet, const PacketPlace& place) {
        return renderer.renderLine(packet, place);
    };
    // The window's status line: the report's figures and mode 6's view, handed down as values.
    ViewStatus viewStatus{.runMode = settings.runMode};
    hooks.reported = [&viewStatus](const ReportSummary& report) {
        viewStatus.reported = true;
        viewStatus.dfPAL = report.dfPAL;
        viewStatus.frameErrors = report.frameErrors;
        viewStatus.noSignal = report.noSignal;
    };
    hooks.pump = [&display, &renderer, &viewStatus] {
        viewStatus.view = renderer.mode6View();
        display->showStatus(viewStatus);
        return display->pump();
    };
    hooks.dfPAL = [&decoder] { return decoder.dfPAL(); };
    hooks.timeAccumulator = &renderer.timeAccumulator();
    if (recorder) {
        hooks.recordBuffer = [&recorder](std::span<const std::uint8_t> buffer) { return recorder->write(buffer); };
    }
    loop.run(hooks, bufferLimit(options.durationSeconds));

    int status = 0;
    if (recorder && !recorder->finish()) {
        errors.write(recorder->error() + "\n");
        status = kExitBadFile;
    }
    if (options.snapshotPath && !writeSnapshot(settings, renderer, errors)) status = kExitBadFile;
    return status;
}

int quorvixMain(std::span<const std::string> args, Console& out, Console& errors) {
    const CommandLine line = parseCommandLine(args);
    switch (line.action) {
    case CommandLine::Action::Error:
        errors.write(line.message + "\n");
        return kExitBadFile;
    case CommandLine::Action::Help:
        writeHelp(out);
        return 0;
    case CommandLine::Action::Version:
        writeVersion(out);
        return 0;
    case CommandLine::Action::Usage:
        writeUsage(out);
        return 0;
    case CommandLine::Action::Run:
        break;
    }
    if (!line.notice.empty()) errors.write(line.notice + "\n");
    return runQuorvix(line.settings, out, errors);
}

}  // namespace quorvix
