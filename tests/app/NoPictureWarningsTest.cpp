// The warnings for settings that make no picture: which adjustments get one (the grey ramp
// from black to white through the colour conversion), what it says, and the mode's line.
#include <gtest/gtest.h>

#include "app/NoPictureWarnings.h"

namespace quorvix::test {
namespace {

TEST(AdjustmentWarning, TheDocumentedRangesNeverGetOne) {
    for (const std::int32_t brightness : {-50, 0, 50}) {
        for (const std::int32_t contrast : {50, 230, 500}) {
            for (const std::int32_t color : {0, 100, 150}) {
                EXPECT_EQ(adjustmentWarning({brightness, contrast, color}), std::nullopt)
                    << brightness << " " << contrast << " " << color;
            }
        }
    }
}

struct WarningCase {
    const char* name;
    ImageAdjust adjust;
    const char* warning;  // nullptr: none
};

class Warning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warning, SaysWhatTheGreysShowAs) {
    const std::optional<std::string> warning = adjustmentWarning(GetParam().adjust);
    if (GetParam().warning == nullptr) {
        EXPECT_EQ(warning, std::nullopt);
    } else {
        EXPECT_EQ(warning, GetParam().warning);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Adjustments, Warning,
    ::testing::Values(
        // 1/16 of the ramp's 1775 levels is the line: 111 greys at 3675, 110 at 3676.
        WarningCase{"JustEnoughGreys", {0, 3675, 100}, nullptr},
        WarningCase{"JustTooFewGreys", {0, 3676, 100},
                    "quorvix: brightness 0 and contrast 3676 give almost no picture: only 6 % of the greys from black "
                    "to white show as grey, the rest as white"},
        WarningCase{"ContrastFarTooHigh", {0, 9000, 100},
                    "quorvix: brightness 0 and contrast 9000 give almost no picture: only 3 % of the greys from black "
                    "to white show as grey, the rest as white"},
        WarningCase{"ContrastZero", {0, 0, 100},
                    "quorvix: brightness 0 and contrast 0 give no picture: every grey from black to white shows as "
                    "black"},
        WarningCase{"ContrastNegative", {0, -1, 100},
                    "quorvix: brightness 0 and contrast -1 give no picture: every grey from black to white shows as "
                    "black"},
        WarningCase{"BrightnessFarTooHigh", {150, 230, 100},
                    "quorvix: brightness 150 and contrast 230 give no picture: every grey from black to white shows as "
                    "white"},
        WarningCase{"BrightnessFarTooLow", {-150, 230, 100},
                    "quorvix: brightness -150 and contrast 230 give no picture: every grey from black to white shows "
                    "as black"},
        WarningCase{"BrightnessNearlyTooLow", {-142, 230, 100},
                    "quorvix: brightness -142 and contrast 230 give almost no picture: only 1 % of the greys from "
                    "black to white show as grey, the rest as black"},
        // Beyond +-524 the brightness's product leaves 32 bits; the conversion takes it in 64.
        WarningCase{"BrightnessBeyond32BitProduct", {600, 230, 100},
                    "quorvix: brightness 600 and contrast 230 give no picture: every grey from black to white shows as "
                    "white"},
        WarningCase{"BlackAndWhiteOnly", {-70, 9000, 100},
                    "quorvix: brightness -70 and contrast 9000 give almost no picture: only 3 % of the greys from "
                    "black to white show as grey, the rest as black or white"},
        // Only black itself stays black; a channel beyond 32 bits would read black too.
        WarningCase{"OneStepToWhite", {0, 408001, 100},
                    "quorvix: brightness 0 and contrast 408001 give no picture: every grey from black to white shows "
                    "as black or white"},
        // Colour alone never takes the picture away: 0 is black and white.
        WarningCase{"ColourOff", {0, 230, 0}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModeWarning, OnlyModesWithoutAPictureGetOne) {
    for (std::int32_t mode = 0; mode <= 6; ++mode) EXPECT_EQ(modeWarning(mode), std::nullopt) << mode;
    for (const std::int32_t mode : {-1, 7, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(modeWarning(mode), "quorvix: mode " + std::to_string(mode) +
                                         " is not one of 0 to 6: the capture runs without a picture");
    }
}

}  // namespace
}  // namespace quorvix::test
