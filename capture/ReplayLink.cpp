/*
 * Plays a recorded stream file through the USB link interface. Opening checks the header and
 * leaves the file at its first buffer, and the settings transfer is then compared with the
 * recorded block. Submitting only queues a slot and, the first time, starts the stream clock; the
 * sleeping and the file reading happen inside the reap, on the caller's thread. The slots share
 * one file position and one count of served buffers.
 */
#include "capture/ReplayLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "capture/Transfer.h"

namespace quorvix {

namespace {

// The methods here ignore the handle they are passed, so its value carries no meaning.
constexpr UsbHandle kReplayHandle = 1;

}  // namespace

std::unique_ptr<ReplayLink> ReplayLink::open(const std::string& path, bool unpaced, Console& warnings,
                                             std::string& error) {
    // Opened without waiting, so that a named pipe with no writer cannot hold the run in open;
    // only a regular file is read, in blocking mode again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "quorvix: cannot read " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat facts {};
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        error = "quorvix: cannot read " + path + ": not a regular file";
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the FILE owns the descriptor: later failures call fclose alone, earlier ones close
    // the descriptor themselves.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        error = "quorvix: cannot read " + path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    StreamHeader header{};
    const std::size_t got = std::fread(header.data(), 1, header.size(), file);
    std::string what;
    // Only the bytes really read are passed on, so a file shorter than a header is judged by its
    // true length.
    const auto info = checkStreamHeader(std::span(header.data(), got), static_cast<std::uint64_t>(facts.st_size), what);
    if (!info) {
        error = "quorvix: " + path + " " + what;
        std::fclose(file);
        return nullptr;
    }
    if (info->trailingBytes != 0) {
        warnings.print("quorvix: %s is truncated: %llu bytes after the last whole buffer ignored\n", path.c_str(),
                       static_cast<unsigned long long>(info->trailingBytes));
    }
    return std::unique_ptr<ReplayLink>(new ReplayLink(path, file, *info, unpaced, warnings));
}

ReplayLink::~ReplayLink() { std::fclose(file_); }

std::vector<UsbBus> ReplayLink::busses() {
    return {UsbBus{{UsbDevice{kGrabberVendorId, kGrabberProductId, 0, {}, {}}}}};
}

std::optional<UsbHandle> ReplayLink::open(const UsbDevice& device) {
    if (device.id != 0) return std::nullopt;
    return kReplayHandle;
}

int ReplayLink::controlMsg(UsbHandle, int, int, int, int, std::span<const std::uint8_t> data, int) {
    // A block of another size is accepted unchecked, with its full length as the result.
    if (data.size() != kCaptureSettingsBytes) return static_cast<int>(data.size());
    const CaptureSettings sent = CaptureSettings::fromBytes(data.first<kCaptureSettingsBytes>());
    const CaptureSettings& recorded = info_.settings;
    if (sent.secondSetOffset != recorded.secondSetOffset) {
        // The samples would be read in the wrong format.
        const std::string modes = modesReading(recorded.secondSetOffset);
        // Leaving the mode out helps only when the header's mode reads the header's format.
        const bool headerModeReads = modeReads(recorded.mode, recorded.secondSetOffset);
        // The transfer still reports success, so the caller has to ask refusal(). An 8-bit
        // recording run in mode 2 is told to use mode 0, 1 or 4.
        refusal_ = "quorvix: " + path_ + " holds " + sampleFormatName(recorded.secondSetOffset) + ", which mode " +
                   std::to_string(sent.mode) + " cannot read (it reads " + sampleFormatName(sent.secondSetOffset) +
                   "): " +
                   (modes.empty() ? std::string("no mode reads them")
                                  : "replay it in mode " + modes + (headerModeReads ? ", or leave the mode out" : ""));
    } else if (sent.mode != recorded.mode) {
        warnings_.print("quorvix: %s was recorded in mode %d; replaying it in mode %d\n", path_.c_str(),
                        recorded.mode, sent.mode);
    }
    return static_cast<int>(data.size());
}

UsbContext ReplayLink::bulkSetupAsync(UsbHandle, int) {
    // Contexts are indices, so they outlast a growing vector; a pointer from read() may not.
    reads_.emplace_back();
    return static_cast<UsbContext>(reads_.size() - 1);
}

ReplayLink::Read* ReplayLink::read(UsbContext context) {
    if (context < 0 || static_cast<std::size_t>(context) >= reads_.size()) return nullptr;
    return &reads_[static_cast<std::size_t>(context)];
}

int ReplayLink::submitAsync(UsbContext context, std::span<std::uint8_t> buffer) {
    Read* slot = read(context);
    if (!slot || slot->freed) return kUsbErrorInvalidParam;
    if (slot->queued) return kUsbErrorBusy;
    slot->buffer = buffer;
    slot->queued = true;
    if (!firstSubmit_) firstSubmit_ = Clock::now();
    return 0;
}

int ReplayLink::reapAsync(UsbContext context, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Read* slot = read(context);
    if (!slot || !slot->queued) return kUsbErrorInvalidParam;
    // The served count is not reset with the position, so pacing runs on across the loop. A file
    // without buffers skips this and ends below.
    if (position_ >= info_.buffers && loop_ && info_.buffers != 0) {
        if (std::fseek(file_, static_cast<long>(kStreamHeaderBytes), SEEK_SET) != 0) {
            slot->queued = false;
            return kUsbErrorIo;
        }
        position_ = 0;
    }
    if (position_ >= info_.buffers) {
        slot->queued = false;
        return kEndOfStream;
    }
    // A queued slot implies an earlier submit, so firstSubmit_ is set. With served_ at 0 the
    // buffer is due after 62.5 ms, with 15 after one second.
    if (!unpaced_) {
        // Buffer n of the stream is complete (n + 1) / 16 s after the reads were queued.
        const auto due = *firstSubmit_ + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(static_cast<double>(served_ + 1) /
                                                                           kBuffersPerSecond));
        // The slot stays queued and the file untouched, so a later reap can still fetch this
        // buffer.
        if (due > deadline) {
            std::this_thread::sleep_until(deadline);
            return kUsbErrorTimeout;
        }
        std::this_thread::sleep_until(due);
    }
    slot->queued = false;
    const std::size_t wanted = std::min(slot->buffer.size(), kTransferBytes);
    const std::size_t got = std::fread(slot->buffer.data(), 1, wanted, file_);
    // A slot smaller than kTransferBytes, or a file cut short since it was opened, ends here as a
    // short count.
    if (got != kTransferBytes) return std::ferror(file_) ? kUsbErrorIo : static_cast<int>(got);
    ++served_;
    ++position_;
    return static_cast<int>(got);
}

void ReplayLink::pause() {
    // A second pause() keeps the first start time, so the whole standstill is counted.
    if (!unpaced_ && !pausedAt_) pausedAt_ = Clock::now();
}

void ReplayLink::resume() {
    if (!pausedAt_) return;
    // Moving the start moves every due time: after a pause of 3 s, a buffer due at 2.5 s comes at
    // 5.5 s.
    if (firstSubmit_) *firstSubmit_ += Clock::now() - *pausedAt_;
    pausedAt_.reset();
}

void ReplayLink::freeAsync(UsbContext context) {
    // The slot is marked, not erased, which keeps other contexts' indices valid; submitting or
    // reaping it now returns kUsbErrorInvalidParam.
    if (Read* slot = read(context)) *slot = Read{{}, false, true};
}

}  // namespace quorvix
