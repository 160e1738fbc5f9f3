#pragma once
// The USB link served from a stream file: one grabber 0815:4711 whose reads return the
// file's buffers in order, paced at 16 buffers a second of stream unless unpaced. Where the
// contract (UsbLink.h) leaves room:
// - one bus holding the grabber, at address 0:0 without a port path, which always opens;
// - the device's set-up calls return 0; controlMsg takes the settings block and checks it
//   against the recorded one: another sample format is a refusal, another mode a warning;
// - each reap takes the stream's next buffer, whichever queued read it is on. Paced, buffer n
//   is due (n + 1) / 16 s after the first submit, plus the time it stood paused, and a reap
//   waits for it, never past its deadline; unpaced, it completes at once. After the last whole
//   buffer a reap returns kEndOfStream, or with --loop takes the first buffer again; a file
//   that cannot be read fails it with kUsbErrorIo;
// - freeAsync is done at once: nothing writes a buffer outside a reap.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture/StreamFile.h"
#include "capture/UsbLink.h"
#include "base/Console.h"

namespace quorvix {

class ReplayLink : public UsbLink {
public:
    // Nothing, with `error` set to the whole message, when the file is missing or not a stream
    // file. A truncated file is served up to its last whole buffer, with a warning.
    static std::unique_ptr<ReplayLink> open(const std::string& path, bool unpaced, Console& warnings,
                                            std::string& error);
    ~ReplayLink() override;

    void init() override {}
    void findBusses() override {}
    void findDevices() override {}
    std::vector<UsbBus> busses() override;
    std::optional<UsbHandle> open(const UsbDevice& device) override;
    int setConfiguration(UsbHandle, int) override { return 0; }
    int claimInterface(UsbHandle, int) override { return 0; }
    // Checks the settings the run sends against the recorded ones.
    int controlMsg(UsbHandle handle, int requestType, int request, int value, int index,
                   std::span<const std::uint8_t> data, int timeoutMs) override;
    UsbContext bulkSetupAsync(UsbHandle handle, int endpoint) override;
    int submitAsync(UsbContext context, std::span<std::uint8_t> buffer) override;
    int reapAsync(UsbContext context, int timeoutMs) override;
    void freeAsync(UsbContext context) override;
    std::optional<std::string> refusal() const override { return refusal_; }
    // The settings block in the file's header, as the recording run sent it.
    const CaptureSettings& recordedSettings() const { return info_.settings; }

    // --loop: after the last whole buffer the stream goes on from the first one, so that it
    // never ends (a file without a whole buffer still ends at once).
    void setLoop(bool loop) { loop_ = loop; }
    bool paced() const { return !unpaced_; }
    // A paced replay stands still between pause() and resume(): every buffer not yet served
    // is due that much later, so its stream time goes on where it stopped. The caller reaps
    // nothing meanwhile (a reap would wait for a buffer that is not due). Unpaced, nothing.
    void pause();
    void resume();

private:
    struct Read {
        std::span<std::uint8_t> buffer;
        bool queued = false;
        bool freed = false;
    };
    using Clock = std::chrono::steady_clock;

    ReplayLink(std::string path, std::FILE* file, StreamFileInfo info, bool unpaced, Console& warnings)
        : path_(std::move(path)), file_(file), info_(info), unpaced_(unpaced), warnings_(warnings) {}
    Read* read(UsbContext context);

    std::string path_;
    std::FILE* file_;
    StreamFileInfo info_;
    bool unpaced_;
    Console& warnings_;
    std::optional<std::string> refusal_;
    std::vector<Read> reads_;
    std::uint64_t served_ = 0;    // buffers served, the loops' included: the stream time
    std::uint64_t position_ = 0;  // the file's next buffer
    bool loop_ = false;
    std::optional<Clock::time_point> firstSubmit_;  // moved on by each pause's length
    std::optional<Clock::time_point> pausedAt_;
};

}  // namespace quorvix
