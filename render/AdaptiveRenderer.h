#pragma once
// The adaptive live picture (--adaptive with mode 6 or mode 3): at 25 frames a second, a
// picture that accumulates the fields where the scene is still and takes the newest fields
// where it moves. Each field's samples go to the cells once the field is complete (at line 20
// of the next field); at line 20 of every odd field the frame is composed from them.
#include <cstdint>

#include "base/Picture.h"
#include "decode/Colour.h"
#include "decode/LineDecoder.h"
#include "decode/PacketPlace.h"
#include "render/AdaptiveCells.h"
#include "render/AdaptiveField.h"
#include "render/AdaptiveFrame.h"
#include "render/AdaptivePattern.h"
#include "render/AdaptiveWorkers.h"

namespace quorvix {

struct AdaptiveOptions {
    // No worker threads: every stage on the calling thread (the picture is the same).
    bool deterministic = false;
};

class AdaptiveRenderer {
public:
    AdaptiveRenderer(const AdaptivePattern& pattern, const LineDecoder& decoder, const ImageAdjust& adjust,
                     AdaptiveOptions options);

    // After the line at `place` has been stored: true when `picture` holds a new frame.
    bool lineStored(const PacketPlace& place, Picture& picture);
    // The picture settings the frames are converted with from the next one on.
    void setAdjust(const ImageAdjust& adjust) { colour_ = colourFactors(adjust); }

    // Samples the motion test has tested, and those it found changed, since the start.
    std::int64_t samplesTested() const { return cells_.samplesTested(); }
    std::int64_t changesFound() const { return cells_.changesFound(); }

private:
    void takeField(std::int32_t slot, std::int64_t index, const PacketPlace& place);

    const AdaptivePattern& pattern_;
    const LineDecoder& decoder_;
    ColourFactors colour_;
    AdaptiveCells cells_;
    AdaptiveFrame frame_;
    AdaptiveField field_;
    AdaptiveWorkers workers_;  // last: stopped before the state they work on goes
    std::int64_t fields_ = -1;  // field starts seen, less one: the index of the current field
    std::int32_t slot_ = -1;    // of the current field
    std::int32_t previousSlot_ = -1;
    double noise2_ = -1.0;      // measured on the vertical interval; negative until measured
};

}  // namespace quorvix
