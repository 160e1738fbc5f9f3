/*
 * Checks how characters map to picture setting steps: 1 to 6 go in pairs, the odd digit down and
 * the even one up, for brightness, contrast and colour in that order.
 */
#include "display/WindowRequests.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

TEST(SettingKeys, DigitsOneToSixStepTheSettingsDownAndUp) {
    EXPECT_EQ(settingStepOf(U'1'), (SettingStep{PictureSetting::Brightness, false}));
    EXPECT_EQ(settingStepOf(U'2'), (SettingStep{PictureSetting::Brightness, true}));
    EXPECT_EQ(settingStepOf(U'3'), (SettingStep{PictureSetting::Contrast, false}));
    EXPECT_EQ(settingStepOf(U'4'), (SettingStep{PictureSetting::Contrast, true}));
    EXPECT_EQ(settingStepOf(U'5'), (SettingStep{PictureSetting::Color, false}));
    EXPECT_EQ(settingStepOf(U'6'), (SettingStep{PictureSetting::Color, true}));
    // The digits just outside the range, 0 and 7, give no step either.
    for (const char32_t other : {U'0', U'7', U'9', U'a', U' ', U'!'}) EXPECT_FALSE(settingStepOf(other));
}

}  // namespace
}  // namespace quorvix
