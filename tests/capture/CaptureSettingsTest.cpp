/*
 * Pins down the 24-byte settings block for each kind of mode: six 32-bit words, lowest byte first,
 * so 0, 0x10, 0, 0 is 4096 and 0xF8, 0xFF, 0xFF, 0xFF is -8. Modes 2, 3, 5 and 6 have 0 in the
 * third word and 16 or 15 in the last; the other modes listed have 4096 and 0, even those outside
 * the usage text such as 12 or -1.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "capture/CaptureSettings.h"

namespace quorvix::test {
namespace {

struct SettingsCase {
    // Goes into the fifth word unchanged, with no range check: INT_MIN becomes 0, 0, 0, 0x80.
    std::int32_t mode;
    std::vector<std::uint8_t> bytes;
};

class Settings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(Settings, AreTheSixWordsOfTheMode) {
    const CaptureSettingsBytes bytes = captureSettingsFor(GetParam().mode).bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), GetParam().bytes);
    // The way back: reading the block must give equal settings, so no word may be lost or swapped.
    EXPECT_EQ(CaptureSettings::fromBytes(bytes), captureSettingsFor(GetParam().mode));
}

// param0 1, param1 0, param2 4096 or 0, param3 -8, the mode, secondSetOffset.
INSTANTIATE_TEST_SUITE_P(
    Modes, Settings,
    ::testing::Values(
        SettingsCase{0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        SettingsCase{1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0}},
        SettingsCase{2, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 16, 0, 0, 0}},
        SettingsCase{3, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 16, 0, 0, 0}},
        SettingsCase{4, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0, 0, 0, 0}},
        SettingsCase{5, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 15, 0, 0, 0}},
        SettingsCase{6, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 6, 0, 0, 0, 15, 0, 0, 0}},
        SettingsCase{7, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0, 0, 0, 0}},
        SettingsCase{12, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 12, 0, 0, 0, 0, 0, 0, 0}},
        SettingsCase{-1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                          0, 0}},
        SettingsCase{INT_MIN, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0, 0, 0,
                               0}}));

}  // namespace
}  // namespace quorvix::test
