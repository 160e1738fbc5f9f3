#pragma once
// --camera: the presented picture published while the run lasts as a PipeWire video source
// (media.class Video/Source, media.role Camera), as a webcam is, for OBS, a browser's video
// call through the camera portal, or a GStreamer pipeline to pick. Frames are the run's 25 a
// second of stream time, at the mode's picture size with its pixel aspect stated, in BGRx,
// RGBx or YUY2 as the consumer chooses.
//
// It never holds the run up: present() copies the picture into a buffer of its own and wakes
// PipeWire's thread, which converts it into a buffer of the stream when one is free; a
// consumer that is slow or stops costs frames, counted, and one that connects late gets the
// current picture at once. While no new frame comes, the current picture goes again four times a
// second. The daemon going away mid-run is said in one line; the run goes on.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Console.h"
#include "base/PictureSink.h"
#include "base/PixelAspect.h"

namespace quorvix {

struct CameraSettings {
    std::string name;  // the node's name and description, as consumers list it
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelAspect aspect;
};

inline constexpr const char* kDefaultCameraName = "Quorvix PAL grabber";

struct CameraCounts {
    std::int64_t sent = 0;     // pictures handed to consumers, each once however often it went
    std::int64_t dropped = 0;  // frames presented while a consumer was there that did not go out
};

class CameraSink final : public PictureSink {
public:
    // Loads libpipewire, connects to the daemon and publishes the node, waiting until the
    // daemon has it. Nothing, with `error` set to the whole message, when that fails (no
    // library, no daemon, the node refused); the run then does not start.
    static std::unique_ptr<CameraSink> create(const CameraSettings& settings, Console& errors, std::string& error);
    ~CameraSink() override;
    CameraSink(const CameraSink&) = delete;
    CameraSink& operator=(const CameraSink&) = delete;

    void begin(const Picture&) override {}
    // Frames (Presented::frame) of the settings' size go to the camera; the rest are ignored.
    void present(const Presented& presented) override;
    // The last picture as a final frame, waited for briefly; then the node goes and
    // "quorvix: camera NAME: N frames sent, M dropped" is printed. Always true: consumers
    // coming and going, or the daemon leaving, lose nothing the run must answer for.
    bool finish(const Picture* last, std::uint64_t streamSlot) override;

    // The daemon's id of the node.
    std::uint32_t nodeId() const { return nodeId_; }
    // The run's thread, at any time; after finish() the final counts.
    CameraCounts counts() const;

    struct Node;  // the PipeWire side, on its thread

private:
    explicit CameraSink(std::unique_ptr<Node> node);
    std::unique_ptr<Node> node_;  // none after finish()
    std::uint32_t nodeId_;
    CameraCounts final_;
};

}  // namespace quorvix
