#include "app/PictureControls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvix {
namespace {

constexpr SettingStep up(PictureSetting setting) { return {setting, true}; }
constexpr SettingStep down(PictureSetting setting) { return {setting, false}; }

TEST(PictureControls, AStepMovesOneSettingWithinTheUsageTextsRange) {
    using enum PictureSetting;
    struct Case {
        ImageAdjust from;
        SettingStep step;
        ImageAdjust to;
    };
    for (const Case& c : {
             Case{{0, 230, 100}, up(Brightness), {5, 230, 100}},
             Case{{0, 230, 100}, down(Brightness), {-5, 230, 100}},
             Case{{0, 230, 100}, up(Contrast), {0, 240, 100}},
             Case{{0, 230, 100}, down(Color), {0, 230, 90}},
             // At an end it stays; near one it stops there.
             Case{{50, 500, 150}, up(Brightness), {50, 500, 150}},
             Case{{48, 500, 150}, up(Brightness), {50, 500, 150}},
             Case{{0, 55, 100}, down(Contrast), {0, 50, 100}},
             Case{{0, 230, 0}, down(Color), {0, 230, 0}},
             Case{{0, 230, 3}, up(Color), {0, 230, 13}},
             // Given outside the range: a step towards it lands on its nearest end, one away
             // does nothing, whatever the value.
             Case{{0, 600, 100}, down(Contrast), {0, 500, 100}},
             Case{{0, 600, 100}, up(Contrast), {0, 600, 100}},
             Case{{-2147483647 - 1, 230, 100}, up(Brightness), {-50, 230, 100}},
             Case{{2147483647, 230, 100}, down(Brightness), {50, 230, 100}},
             Case{{0, 230, -40}, down(Color), {0, 230, -40}},
         }) {
        EXPECT_EQ(stepped(c.from, c.step), c.to) << c.from.brightness << " " << c.from.contrast << " " << c.from.color;
    }
}

TEST(PictureControls, TheRepeatingCommandLineHasTheValuesThenTheOptionsAsGiven) {
    const ImageAdjust values{10, 200, 120};
    EXPECT_EQ(repeatingCommandLine({}, 3, values), "quorvix 3 10 200 120");
    // The positionals given are replaced; options, short ones too, keep their order.
    const std::vector<std::string> given{"3", "--replay=take.qvx", "-20", "300", "80", "-q", "--aspect",
                                         "--snapshot-shape=4:3", "--camera=Bench grabber"};
    EXPECT_EQ(repeatingCommandLine(given, 3, values),
              "quorvix 3 10 200 120 --replay=take.qvx -q --aspect --snapshot-shape=4:3 '--camera=Bench grabber'");
    // Quoted where the shell would split or expand the option.
    const std::vector<std::string> odd{"--replay=my take.qvx", "--snapshot=it's.png", "--record=$HOME/a.qvx"};
    EXPECT_EQ(repeatingCommandLine(odd, 0, {-5, 230, 100}),
              "quorvix 0 -5 230 100 '--replay=my take.qvx' '--snapshot=it'\\''s.png' '--record=$HOME/a.qvx'");
}

}  // namespace
}  // namespace quorvix
