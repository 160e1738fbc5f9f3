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
constexpr std::size_t kReservedOffset = kSettingsOffset + kCaptureSettingsBytes;

}  // namespace

StreamHeader makeStreamHeader(const CaptureSettingsBytes& settings) {
    StreamHeader header{};
    std::memcpy(header.data(), kStreamMagic.data(), kStreamMagic.size());
    putLittleEndian32(header.data() + 8, static_cast<std::uint32_t>(kStreamHeaderBytes));
    putLittleEndian32(header.data() + 12, static_cast<std::uint32_t>(kTransferBytes));
    std::memcpy(header.data() + kSettingsOffset, settings.data(), settings.size());
    return header;
}

std::optional<StreamFileInfo> checkStreamHeader(std::span<const std::uint8_t> header, std::uint64_t fileBytes,
                                                std::string& error) {
    if (header.size() < kStreamHeaderBytes || fileBytes < kStreamHeaderBytes) {
        error = "not a stream file (shorter than its 64-byte header)";
        return std::nullopt;
    }
    if (std::memcmp(header.data(), kStreamMagic.data(), kStreamMagic.size()) != 0) {
        error = "not a stream file (no QVXSTRM1 header)";
        return std::nullopt;
    }
    if (const std::uint32_t size = getLittleEndian32(header.data() + 8); size != kStreamHeaderBytes) {
        error = "header size is " + std::to_string(size) + ", not 64";
        return std::nullopt;
    }
    if (const std::uint32_t size = getLittleEndian32(header.data() + 12); size != kTransferBytes) {
        error = "buffer size is " + std::to_string(size) + ", not 65536";
        return std::nullopt;
    }
    for (std::size_t i = kReservedOffset; i < kStreamHeaderBytes; ++i) {
        if (header[i] != 0) {
            error = "header bytes 40 to 63 are not zero";
            return std::nullopt;
        }
    }
    StreamFileInfo info;
    info.settings = CaptureSettings::fromBytes(header.subspan(kSettingsOffset).first<kCaptureSettingsBytes>());
    const std::uint64_t body = fileBytes - kStreamHeaderBytes;
    info.buffers = body / kTransferBytes;
    info.trailingBytes = body % kTransferBytes;
    return info;
}

std::unique_ptr<StreamRecorder> StreamRecorder::create(const std::string& path, const CaptureSettingsBytes& settings,
                                                       std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "quorvix: cannot write " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<StreamRecorder> recorder(new StreamRecorder(path, file));
    const StreamHeader header = makeStreamHeader(settings);
    if (!recorder->write(header)) {
        error = recorder->error();
        return nullptr;
    }
    return recorder;
}

StreamRecorder::~StreamRecorder() {
    if (file_) std::fclose(file_);
}

bool StreamRecorder::fail() {
    error_ = "quorvix: cannot write " + path_ + ": " + std::strerror(errno);
    return false;
}

bool StreamRecorder::write(std::span<const std::uint8_t> buffer) {
    if (!file_) return false;
    // Flushed at once, so that a run ended from outside leaves every whole buffer on disk.
    if (std::fwrite(buffer.data(), 1, buffer.size(), file_) != buffer.size() || std::fflush(file_) != 0) return fail();
    return true;
}

bool StreamRecorder::finish() {
    if (!file_) return error_.empty();
    std::FILE* file = std::exchange(file_, nullptr);
    const bool flushed = std::fflush(file) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!error_.empty()) return false;  // an earlier write already failed
    if (!flushed) errno = flushErrno;
    if (!flushed || !closed) return fail();
    return true;
}

}  // namespace quorvix
