#pragma once
// Stream files (.qvx): a 64-byte little-endian header, then whole 65536-byte buffers exactly
// as the grabber delivered them.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "capture/CaptureSettings.h"

namespace quorvix {

inline constexpr std::size_t kStreamHeaderBytes = 64;
inline constexpr std::array<char, 8> kStreamMagic = {'Q', 'V', 'X', 'S', 'T', 'R', 'M', '1'};
using StreamHeader = std::array<std::uint8_t, kStreamHeaderBytes>;

// Magic, header size, buffer size, the settings the recording run sent, zeros.
StreamHeader makeStreamHeader(const CaptureSettingsBytes& settings);

// What a checked file holds; `error` says what is wrong when there is nothing.
struct StreamFileInfo {
    CaptureSettings settings;
    std::uint64_t buffers = 0;       // whole buffers after the header
    std::uint64_t trailingBytes = 0;  // bytes after the last whole buffer
};
std::optional<StreamFileInfo> checkStreamHeader(std::span<const std::uint8_t> header, std::uint64_t fileBytes,
                                                std::string& error);

// Writes the header at creation, then each buffer handed to it.
class StreamRecorder {
public:
    // Nothing, with `error` set to the whole message, when the file cannot be created.
    static std::unique_ptr<StreamRecorder> create(const std::string& path, const CaptureSettingsBytes& settings,
                                                  std::string& error);
    ~StreamRecorder();
    StreamRecorder(const StreamRecorder&) = delete;
    StreamRecorder& operator=(const StreamRecorder&) = delete;

    // False, with error() set, when the buffer could not be written.
    bool write(std::span<const std::uint8_t> buffer);
    // Flushes and closes the file; false, with error() set, when that failed.
    bool finish();
    const std::string& error() const { return error_; }

private:
    StreamRecorder(std::string path, std::FILE* file) : path_(std::move(path)), file_(file) {}
    bool fail();

    std::string path_;
    std::FILE* file_;
    std::string error_;
};

}  // namespace quorvix
