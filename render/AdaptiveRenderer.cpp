#include "render/AdaptiveRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>


namespace quorvix {

Picture adaptivePicture(const AdaptivePattern& pattern) {
    // 1888 columns at 2.4375 to a row's height: 16 x columnsPerPixel : 39.
    return Picture(pattern.pictureWidth, kPictureRows, PixelAspect{16 * pattern.columnsPerPixel, 39});
}

AdaptiveRenderer::AdaptiveRenderer(const AdaptivePattern& pattern, const LineDecoder& decoder, const ImageAdjust& adjust)
    : pattern_(pattern),
      decoder_(decoder),
      adjust_(adjust),
      cells_(pattern),
      frame_(pattern),
      picture_(adaptivePicture(pattern)) {}

bool AdaptiveRenderer::lineStored(const PacketPlace& place) {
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
    frame_.compose(cells_, fields_ - 1, adjust_, picture_);
    const auto t2 = std::chrono::steady_clock::now();
    if (std::getenv("AT_time")) std::fprintf(stderr, "field %.2f ms frame %.2f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count(), std::chrono::duration<double, std::milli>(t2 - t1).count());
    return true;
}

void AdaptiveRenderer::takeField(std::int32_t slot, std::int64_t index, const PacketPlace& place) {
    measureNoise(slot);
    field_.slot = slot;
    field_.parity = slot & 1;
    field_.index = index;
    const FieldInputs inputs{decoder_.store, decoder_.sine, decoder_.dfPAL(), static_cast<double>(place.refBlank),
                             decoder_.secondSetOffset};
    for (std::int32_t line = kFirstPictureLine; line <= kLastPictureLine; ++line) readFieldLine(pattern_, inputs, field_, line);
    cells_.takeField(field_, CellParameters{std::max(0.0, noise2_)});
}

void AdaptiveRenderer::measureNoise(std::int32_t slot) {
    // Lines 2..21 carry the blank level: the median of their sample variances.
    std::vector<double> variances;
    for (std::int32_t line = 2; line < kFirstPictureLine; ++line) {
        const LineRecord& record = decoder_.store.at(slot, line);
        double sum = 0.0, squares = 0.0;
        for (std::int32_t set = 0; set < 2; ++set)
            for (std::int32_t i = 0; i < kSamplesPerLine; ++i) {
                const double v = record.sample(set, i);
                sum += v;
                squares += v * v;
            }
        const double n = 2.0 * kSamplesPerLine;
        variances.push_back(std::max(0.0, squares / n - (sum / n) * (sum / n)));
    }
    std::nth_element(variances.begin(), variances.begin() + static_cast<std::ptrdiff_t>(variances.size() / 2), variances.end());
    const double measured = variances[variances.size() / 2];
    noise2_ = noise2_ < 0.0 ? measured : 0.9 * noise2_ + 0.1 * measured;
}

}  // namespace quorvix
