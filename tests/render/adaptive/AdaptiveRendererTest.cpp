// The adaptive renderer on a line store of made-up lines: when it composes a frame, which
// fields the frame shows, and that its workers change nothing of the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "decode/LineDecoder.h"
#include "render/AdaptiveRenderer.h"
#include "render/ModePictures.h"
#include "tests/render/adaptive/AdaptiveFields.h"

namespace quorvix::test {
namespace {

constexpr std::int32_t kRefBlank = 200;

// Every line of field `field` (slot field AND 0x1FF) sampled as mode 6 samples it, each sample
// `level` ADC units above the blank level (to the nearest 4-bit step of 16).
void storeField(LineDecoder& decoder, std::int32_t field, std::int32_t level, bool burst = true) {
    const std::int32_t value = level + kRefBlank;
    const std::int32_t offset = (value / 256) & 0x0F;
    const auto code = static_cast<std::uint8_t>(std::clamp((value - 256 * offset + 8) / 16, 0, 15));
    for (std::int32_t line = 0; line < LineStore::kLines; ++line) {
        LineRecord& record = decoder.store.at(field & 0x1FF, line);
        record = LineRecord{};
        record.hasBurst = burst ? 1 : 0;
        record.vSwitch = static_cast<std::uint8_t>(line & 1);
        record.samplePosition = static_cast<std::uint8_t>(sixPosition(field));
        record.burstPhase = static_cast<std::int16_t>(field * 9000 + line * 40000);
        record.row = pictureRow(field & 1, line);
        record.packed.fourBit = 1;
        record.packed.scale = static_cast<std::uint8_t>(0x10 | offset);  // gain 1
        for (std::size_t i = 0; i < record.packed.codes.size(); ++i)
            record.packed.codes[i] = static_cast<std::uint8_t>(code | code << 4);
    }
}

// Feeds fields first..last (313 or 312 lines each) to the renderers; `frame` is called at
// each frame with its field and line and the renderers' pictures.
struct StoredRun {
    StoredRun() : decoder(LineDecoder::create(15)) {}
    std::unique_ptr<LineDecoder> decoder;

    void feed(std::vector<AdaptiveRenderer*> renderers, std::vector<Picture*> pictures, std::int32_t first,
              std::int32_t last, const std::function<void(std::int32_t, std::int32_t)>& frame) {
        for (std::int32_t field = first; field <= last; ++field) {
            const std::int32_t lines = (field & 1) != 0 ? 312 : 313;
            for (std::int32_t line = 0; line < lines; ++line) {
                const PacketPlace place{field & 0x1FF, line, static_cast<std::uint8_t>(sixPosition(field)), 0, kRefBlank, 0};
                bool framed = false;
                for (std::size_t r = 0; r < renderers.size(); ++r) framed = renderers[r]->lineStored(place, *pictures[r]) || framed;
                if (framed) frame(field, line);
            }
        }
    }
};

Picture sixPicture() { return *blankPicture(6, true); }

TEST(AdaptiveRenderer, ComposesAFrameAtLine20OfEveryOddFieldFromTheSecondOn) {
    StoredRun run;
    for (std::int32_t f = 0; f < 12; ++f) storeField(*run.decoder, f, 300);
    AdaptiveRenderer renderer(kSixPattern, *run.decoder, ImageAdjust{}, AdaptiveOptions{.deterministic = true});
    Picture picture = sixPicture();
    std::vector<std::pair<std::int32_t, std::int32_t>> frames;
    run.feed({&renderer}, {&picture}, 0, 11, [&](std::int32_t field, std::int32_t line) { frames.push_back({field, line}); });
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected{{1, 20}, {3, 20}, {5, 20}, {7, 20}, {9, 20}, {11, 20}};
    EXPECT_EQ(frames, expected);
}

TEST(AdaptiveRenderer, AFrameShowsTheFieldBeforeIt) {
    // Dark grey up to field 20, then bright: the frame at field 21 (fields 0..20) is dark, the
    // one at field 23 (whose newest fields are 21 and 22) bright, two fields after the change.
    StoredRun run;
    for (std::int32_t f = 0; f < 24; ++f) storeField(*run.decoder, f, f < 21 ? 400 : 1400);
    AdaptiveRenderer renderer(kSixPattern, *run.decoder, ImageAdjust{}, AdaptiveOptions{.deterministic = true});
    Picture picture = sixPicture();
    const std::uint32_t dark = yuvToRgb(ImageAdjust{}, 400.0, 0.0, 0.0) & 0xFF;
    const std::uint32_t bright = yuvToRgb(ImageAdjust{}, 1392.0, 0.0, 0.0) & 0xFF;
    std::vector<double> shares;  // of pixels near the bright grey, per frame
    run.feed({&renderer}, {&picture}, 0, 23, [&](std::int32_t field, std::int32_t) {
        if (field < 19) return;
        int near = 0;
        for (const std::uint32_t p : picture.pixels()) near += std::abs(static_cast<int>(p & 0xFF) - static_cast<int>(bright)) <= 6;
        shares.push_back(static_cast<double>(near) / static_cast<double>(picture.pixels().size()));
    });
    ASSERT_EQ(shares.size(), 3u);  // fields 19, 21, 23
    EXPECT_LT(shares[1], 0.01) << "the change is not yet in the frame at field 21";
    EXPECT_GT(shares[2], 0.95) << "the frame at field 23 shows it";
    EXPECT_NE(dark, bright);
}

TEST(AdaptiveRenderer, WorkersChangeNothingOfThePicture) {
    StoredRun run;
    for (std::int32_t f = 0; f < 40; ++f) storeField(*run.decoder, f, 300 + 37 * (f % 5) + (f > 20 ? 600 : 0));
    AdaptiveRenderer threaded(kSixPattern, *run.decoder, ImageAdjust{}, AdaptiveOptions{});
    AdaptiveRenderer alone(kSixPattern, *run.decoder, ImageAdjust{}, AdaptiveOptions{.deterministic = true});
    Picture a = sixPicture(), b = sixPicture();
    int frames = 0;
    run.feed({&threaded, &alone}, {&a, &b}, 0, 39, [&](std::int32_t field, std::int32_t) {
        ++frames;
        ASSERT_TRUE(a == b) << "frame at field " << field;
    });
    EXPECT_EQ(frames, 20);
}

TEST(AdaptiveRenderer, NewPictureSettingsTakeEffectAtTheNextFrame) {
    // A still grey; at field 13 the brightness goes up by 20 %: the frame at field 15 is the
    // grey converted with it, as a run started with it would show.
    StoredRun run;
    for (std::int32_t f = 0; f < 16; ++f) storeField(*run.decoder, f, 600);
    AdaptiveRenderer renderer(kSixPattern, *run.decoder, ImageAdjust{}, AdaptiveOptions{.deterministic = true});
    Picture picture = sixPicture();
    std::vector<std::uint32_t> centre;
    run.feed({&renderer}, {&picture}, 0, 15, [&](std::int32_t field, std::int32_t) {
        centre.push_back(picture.pixel(236, 288));
        if (field == 13) renderer.setAdjust(ImageAdjust{20, 230, 100});
    });
    ASSERT_EQ(centre.size(), 8u);
    EXPECT_EQ(centre[6], yuvToRgb(ImageAdjust{}, 600.0, 0.0, 0.0));
    EXPECT_EQ(centre[7], yuvToRgb(ImageAdjust{20, 230, 100}, 600.0, 0.0, 0.0));
}

TEST(AdaptiveRenderer, LinesWithoutABurstLeaveTheirCellsAlone) {
    // No burst on any line: no colour reference, so nothing is taken; the picture stays black.
    StoredRun run;
    for (std::int32_t f = 0; f < 10; ++f) storeField(*run.decoder, f, 900, false);
    AdaptiveRenderer renderer(kSixPattern, *run.decoder, ImageAdjust{}, AdaptiveOptions{.deterministic = true});
    Picture picture = sixPicture();
    run.feed({&renderer}, {&picture}, 0, 9, [](std::int32_t, std::int32_t) {});
    for (const std::uint32_t p : picture.pixels()) ASSERT_EQ(p, 0u);
    EXPECT_EQ(renderer.samplesTested(), 0);
}

}  // namespace
}  // namespace quorvix::test
