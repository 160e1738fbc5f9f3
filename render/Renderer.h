#pragma once
// The renderer of the run mode: once the line decoder has stored a packet's line, it draws what
// the line completes into its picture and presents the picture to the run's sinks (in mode 6
// it owns the planes, job counters, lock, events and workers too).
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Console.h"
#include "base/Picture.h"
#include "base/PictureSink.h"
#include "decode/Colour.h"
#include "decode/LineDecoder.h"
#include "decode/PacketPlace.h"
#include "render/LiveStreamValues.h"
#include "render/Mode6Views.h"

namespace quorvix {

struct RenderSettings {
    std::int32_t runMode = 0;
    ImageAdjust adjust;  // as the run starts
    std::int32_t secondSetOffset = 0;
    bool deterministic = false;  // mode 6: run each hand-out's jobs on the main thread
};

class Mode6Pipeline;

class Renderer {
public:
    // Keeps its own copy of the settings; `live` is what mode 6's workers read as it stands.
    // The picture goes to `sink`: begin() on the first packet, present() at each present (in
    // modes 0 to 5 every field start, in mode 6 every view pass).
    Renderer(RenderSettings settings, const LineDecoder& decoder, LiveStreamValues live, PictureSink& sink,
             Console& console);
    ~Renderer();  // stops the mode 6 workers before their state goes away

    // Before the decoder stores the packet at `place`: in mode 6, at a field start, waits
    // until no job reads the records of its slot.
    void beforeStore(const PacketPlace& place);
    // The decoder has stored the packet at `place`: draws what it completes and presents.
    void lineStored(const PacketPlace& place);
    // The arrow keys as the window gave them, for mode 6's views.
    void setViewKeys(ViewKeys keys);
    // The picture settings the lines drawn from now on are converted with (in mode 6, the
    // jobs of the next hand-outs): once the mode's period has passed, the picture is the one
    // a run started with them draws.
    void setAdjust(const ImageAdjust& adjust);

    // The picture once the first packet has made it; null before, and in a mode without one.
    const Picture* picture() const { return picture_ ? &*picture_ : nullptr; }
    // Mode 6's pipeline once the first packet has made it, else null; lets a test read its planes.
    const Mode6Pipeline* mode6Pipeline() const { return mode6_.get(); }
    // The view mode 6 shows (2 or 8, as the arrow keys chose it); 0 before it runs and in the other modes.
    std::int32_t mode6View() const;
    // Steady-clock nanoseconds spent in mode 6's view passes since the previous call.
    std::uint64_t takeViewPassTime();

private:
    void drawMode0to5(const PacketPlace& place);
    // The mode's picture, by its row of kModePictures, to the sinks.
    void begin();

    const RenderSettings settings_;
    ImageAdjust adjust_;  // as the window's keys changed it
    const LineDecoder& decoder_;
    LiveStreamValues live_;
    PictureSink& sink_;
    Console& console_;
    std::int64_t presents_ = 0;  // of modes 0 to 5: every second one is a frame
    std::optional<Picture> picture_;
    std::unique_ptr<Mode6Pipeline> mode6_;
};

}  // namespace quorvix
