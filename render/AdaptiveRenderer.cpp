#include "render/AdaptiveRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>


namespace quorvix {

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
    if (place.lineInField != 20 || previousSlot_ < 0) return false;
    const auto t0 = std::chrono::steady_clock::now();
    takeField(previousSlot_, fields_ - 1, place);
    const auto t1 = std::chrono::steady_clock::now();
    if ((place.slot & 1) == 0) return false;
    frame_.prepare(cells_);
    workers_.run(kPictureRows, [this](std::int32_t first, std::int32_t last) { frame_.cellRows(cells_, first, last); });
    const auto t15 = std::chrono::steady_clock::now();
    workers_.run(picture.height(),
                 [this, &picture](std::int32_t first, std::int32_t last) { frame_.pixelRows(cells_, colour_, picture, first, last); });
    const auto t2 = std::chrono::steady_clock::now();
    if (std::getenv("AT_time")) std::fprintf(stderr, "field %.2f ms cells %.2f ms pixels %.2f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count(), std::chrono::duration<double, std::milli>(t15 - t1).count(), std::chrono::duration<double, std::milli>(t2 - t15).count());
    return true;
}

void AdaptiveRenderer::takeField(std::int32_t slot, std::int64_t index, const PacketPlace& place) {
    const double measured = blankNoise(decoder_.store, slot);
    noise2_ = noise2_ < 0.0 ? measured : 0.9 * noise2_ + 0.1 * measured;
    field_.slot = slot;
    field_.parity = slot & 1;
    field_.index = index;
    const FieldInputs inputs = fieldInputs(decoder_, decoder_.dfPAL(), static_cast<double>(place.refBlank));
    const CellParameters parameters{noise2_};
    const auto a0 = std::chrono::steady_clock::now();
    workers_.run(kFieldLines, [&](std::int32_t first, std::int32_t last) {
        cells_.readAndTest(inputs, field_, parameters, first, last);
    });
    const auto a1 = std::chrono::steady_clock::now();
    workers_.run(kFieldLines, [this](std::int32_t first, std::int32_t last) { cells_.decideAndUpdate(field_, first, last); });
    const auto a2 = std::chrono::steady_clock::now();
    cells_.finishField(field_);
    const auto a3 = std::chrono::steady_clock::now();
    if (std::getenv("AT_time")) std::fprintf(stderr, "  read+test %.2f decide+update %.2f finish %.2f\n", std::chrono::duration<double, std::milli>(a1 - a0).count(), std::chrono::duration<double, std::milli>(a2 - a1).count(), std::chrono::duration<double, std::milli>(a3 - a2).count());
}

}  // namespace quorvix
