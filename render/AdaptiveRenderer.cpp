#include "render/AdaptiveRenderer.h"

namespace quorvix {

namespace {

// The noise measured on each field's vertical interval is smoothed over about ten fields.
constexpr double kNoiseKeep = 0.9;

}  // namespace

AdaptiveRenderer::AdaptiveRenderer(const AdaptivePattern& pattern, const LineDecoder& decoder, const ImageAdjust& adjust,
                                   AdaptiveOptions options)
    : pattern_(pattern),
      decoder_(decoder),
      colour_(colourFactors(adjust)),
      cells_(pattern),
      frame_(pattern),
      workers_(!options.deterministic) {}

bool AdaptiveRenderer::lineStored(const PacketPlace& place, Picture& picture) {
    if (place.lineInField == 0) {
        previousSlot_ = slot_;
        slot_ = place.slot;
        ++fields_;
    }
    // Line 20 of a field: the one before is complete (its last lines came before this field's start).
    if (place.lineInField != 20 || previousSlot_ < 0) return false;
    takeField(previousSlot_, fields_ - 1, place);
    // The slot is the field number's low bits: an odd slot is an odd field.
    if ((place.slot & 1) == 0) return false;
    frame_.prepare(cells_);
    workers_.run(kPictureRows, [this](std::int32_t first, std::int32_t last) { frame_.cellRows(cells_, first, last); });
    workers_.run(picture.height(),
                 [this, &picture](std::int32_t first, std::int32_t last) { frame_.pixelRows(cells_, colour_, picture, first, last); });
    return true;
}

void AdaptiveRenderer::takeField(std::int32_t slot, std::int64_t index, const PacketPlace& place) {
    const double measured = blankNoise(decoder_.store, slot);
    noise2_ = noise2_ < 0.0 ? measured : kNoiseKeep * noise2_ + (1.0 - kNoiseKeep) * measured;
    field_.slot = slot;
    field_.parity = slot & 1;
    field_.index = index;
    // dfPAL and refBlank as they stand now: the workers read copies, so the picture does not
    // depend on when they run.
    const FieldInputs inputs = fieldInputs(decoder_, decoder_.dfPAL(), static_cast<double>(place.refBlank));
    const CellParameters parameters{noise2_};
    workers_.run(kFieldLines, [&](std::int32_t first, std::int32_t last) {
        for (std::int32_t line = first; line < last; ++line) readFieldLine(pattern_, inputs, field_, line + kFirstPictureLine);
        cells_.testLines(field_, parameters, first, last);
    });
    workers_.run(kFieldLines, [this](std::int32_t first, std::int32_t last) { cells_.decideAndUpdate(field_, first, last); });
    cells_.finishField(field_);
}

}  // namespace quorvix
