/*
 * Builds and checks the header of a stream file, and records buffers behind such a header.
 * StreamRecorder::create opens the output, waits for a pipe's reader if need be and writes the
 * header; write then appends buffers and finish closes the file. The recorder's first failure
 * stays in error_, which makes later writes return false and decides what finish returns.
 * checkStreamHeader tests the layout makeStreamHeader produces, so the two must change together.
 */
#include "capture/StreamFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/LittleEndian.h"
#include "capture/Transfer.h"

namespace quorvix {

namespace {

constexpr std::size_t kSettingsOffset = 16;
// The settings end at byte 40, the first of the reserved bytes that checkStreamHeader tests.
constexpr std::size_t kReservedOffset = kSettingsOffset + kCaptureSettingsBytes;

std::string cannotWrite(const std::string& path, const std::string& reason) {
    return "quorvix: cannot write " + path + ": " + reason;
}

}  // namespace

StreamHeader makeStreamHeader(const CaptureSettingsBytes& settings) {
    // Zeroing first leaves the reserved tail at zero, without which checkStreamHeader would reject
    // the file.
    StreamHeader header{};
    std::memcpy(header.data(), kStreamMagic.data(), kStreamMagic.size());
    putLittleEndian32(header.data() + 8, static_cast<std::uint32_t>(kStreamHeaderBytes));
    putLittleEndian32(header.data() + 12, static_cast<std::uint32_t>(kTransferBytes));
    std::memcpy(header.data() + kSettingsOffset, settings.data(), settings.size());
    return header;
}

std::optional<StreamFileInfo> checkStreamHeader(std::span<const std::uint8_t> header, std::uint64_t fileBytes,
                                                std::string& error) {
    // The span must cover every read below, and a file size under 64 would wrap the unsigned
    // subtraction that gives the body.
    if (header.size() < kStreamHeaderBytes || fileBytes < kStreamHeaderBytes) {
        error = "is not a stream file (shorter than its 64-byte header)";
        return std::nullopt;
    }
    if (std::memcmp(header.data(), kStreamMagic.data(), kStreamMagic.size()) != 0) {
        error = "is not a stream file (no QVXSTRM1 header)";
        return std::nullopt;
    }
    if (const std::uint32_t size = getLittleEndian32(header.data() + 8); size != kStreamHeaderBytes) {
        error = "has a header size of " + std::to_string(size) + ", not 64";
        return std::nullopt;
    }
    if (const std::uint32_t size = getLittleEndian32(header.data() + 12); size != kTransferBytes) {
        error = "has a buffer size of " + std::to_string(size) + ", not 65536";
        return std::nullopt;
    }
    for (std::size_t i = kReservedOffset; i < kStreamHeaderBytes; ++i) {
        if (header[i] != 0) {
            error = "has header bytes 40 to 63 that are not zero";
            return std::nullopt;
        }
    }
    StreamFileInfo info;
    info.settings = CaptureSettings::fromBytes(header.subspan(kSettingsOffset).first<kCaptureSettingsBytes>());
    // A file of 200000 bytes has a body of 199936: 3 whole buffers and 3328 trailing bytes, which
    // are reported and not refused.
    const std::uint64_t body = fileBytes - kStreamHeaderBytes;
    info.buffers = body / kTransferBytes;
    info.trailingBytes = body % kTransferBytes;
    return info;
}

std::unique_ptr<StreamRecorder> StreamRecorder::create(const std::string& path, const CaptureSettingsBytes& settings,
                                                       std::string& error, OutputRules rules, const ReaderWait& wait) {
    std::string reason;
    std::unique_ptr<OutputFile> file = OutputFile::open(path, std::move(rules), reason);
    if (!file) {
        error = cannotWrite(path, reason);
        return nullptr;
    }
    // The loop takes every buffer as it comes: a reader that takes nothing holds up the capture.
    file->limitStall();
    if (!file->readerOpened()) {
        if (wait.waiting) wait.waiting();
        // Without a stop function the lambda answers true, which ends the wait at once. A wait
        // that was merely ended leaves error untouched, so the caller must pass in an empty string
        // to tell it from a failure.
        if (!file->waitForReader(wait.stop ? wait.stop : [] { return true; })) {
            if (file->failure() != OutputFailure::None) error = cannotWrite(path, file->failureText());
            return nullptr;
        }
    }
    std::unique_ptr<StreamRecorder> recorder(new StreamRecorder(path, std::move(file)));
    const StreamHeader header = makeStreamHeader(settings);
    if (!recorder->file_->write(header)) {
        recorder->failWrite();
        error = recorder->error_;
        return nullptr;
    }
    // place is left to write, so a recording with a header and no buffer does not replace the
    // target.
    recorder->file_->markWhole();
    return recorder;
}

bool StreamRecorder::fail(const std::string& reason) {
    error_ = cannotWrite(path_, reason);
    return false;
}

bool StreamRecorder::failWrite() {
    // A reader that went away is the system's broken pipe, as the recording has always said.
    return fail(file_->failure() == OutputFailure::ReaderGone ? std::strerror(EPIPE) : file_->failureText());
}

bool StreamRecorder::write(std::span<const std::uint8_t> buffer) {
    // After a failed write nothing more is accepted, so no buffer can follow a gap.
    if (finished_ || !error_.empty()) return false;
    // Straight to the file; when the system refuses part of it (a full disk), the part that got
    // in is cut off again, so the file ends on the last whole buffer.
    if (!file_->write(buffer)) return failWrite();
    file_->markWhole();
    std::string reason;
    return file_->place(reason) || fail(reason);
}

bool StreamRecorder::finish() {
    // A second call closes nothing and repeats the outcome so far.
    if (finished_) return error_.empty();
    finished_ = true;
    std::string reason;
    // The close runs even after a failed write, but the earlier error is the one kept.
    if (!file_->close(reason) && error_.empty()) fail(reason);
    return error_.empty();
}

}  // namespace quorvix
