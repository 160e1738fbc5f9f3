#pragma once
// Stream files (.qvx): a 64-byte little-endian header, then whole 65536-byte buffers exactly
// as the grabber delivered them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/OutputFile.h"
#include "capture/CaptureSettings.h"

namespace quorvix {

inline constexpr std::size_t kStreamHeaderBytes = 64;
inline constexpr std::array<char, 8> kStreamMagic = {'Q', 'V', 'X', 'S', 'T', 'R', 'M', '1'};
using StreamHeader = std::array<std::uint8_t, kStreamHeaderBytes>;

// Magic, header size, buffer size, the settings the recording run sent, zeros.
StreamHeader makeStreamHeader(const CaptureSettingsBytes& settings);

// What a checked file holds; when there is nothing, `error` says what is wrong, as the rest of
// a sentence that begins with the file's name ("has a header size of 128, not 64").
struct StreamFileInfo {
    CaptureSettings settings;
    std::uint64_t buffers = 0;       // whole buffers after the header
    std::uint64_t trailingBytes = 0;  // bytes after the last whole buffer
};
std::optional<StreamFileInfo> checkStreamHeader(std::span<const std::uint8_t> header, std::uint64_t fileBytes,
                                                std::string& error);

// Writes a recording so that a file always ends on a whole buffer and an existing file is never
// lost to a run that records nothing: the header and the buffers go into a new file beside the
// target, which is renamed into place once the first whole buffer is in it (so that a run killed
// later leaves every whole buffer under the name). A named pipe, standard output or a device is
// written directly; a pipe whose reader takes nothing for kReaderStallTime ends the recording.
class StreamRecorder {
public:
    // Before the header of a named pipe that no reader has open: `waiting` is called once, then
    // the pipe is looked at until a reader opens it or `stop` says to stop (without one, at once).
    struct ReaderWait {
        std::function<void()> waiting;
        std::function<bool()> stop;
    };

    // Nothing, with `error` set to the whole message, when the file cannot be created or its
    // header written; nothing with `error` empty when `wait.stop` ended the wait for a reader.
    static std::unique_ptr<StreamRecorder> create(const std::string& path, const CaptureSettingsBytes& settings,
                                                  std::string& error, OutputRules rules = {},
                                                  const ReaderWait& wait = {});
    StreamRecorder(const StreamRecorder&) = delete;
    StreamRecorder& operator=(const StreamRecorder&) = delete;

    // False, with error() set, when the buffer could not be written whole; the file is then cut
    // back to the last whole buffer.
    bool write(std::span<const std::uint8_t> buffer);
    // Closes the file; false, with error() set, when that or an earlier write failed. A
    // recording that never got a whole buffer leaves the target as it was.
    bool finish();
    const std::string& error() const { return error_; }

private:
    StreamRecorder(std::string path, std::unique_ptr<OutputFile> file) : path_(std::move(path)), file_(std::move(file)) {}
    // Sets error() to "quorvix: cannot write PATH: REASON"; false.
    bool fail(const std::string& reason);
    // The output's failure as the reason.
    bool failWrite();

    std::string path_;
    std::unique_ptr<OutputFile> file_;
    bool finished_ = false;
    std::string error_;
};

}  // namespace quorvix
