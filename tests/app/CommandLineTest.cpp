#include <gtest/gtest.h>

#include <climits>

#include "app/CommandLine.h"

namespace quorvix::test {
namespace {

CommandLine parse(std::vector<std::string> args) { return parseCommandLine(args); }

struct DecimalCase {
    const char* text;
    std::int32_t value;
};

class Decimal : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(Decimal, ReadsBlanksOneSignAndDigitsUpToTheFirstOtherCharacter) {
    EXPECT_EQ(readDecimal(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Decimal,
    ::testing::Values(DecimalCase{"12abc", 12}, DecimalCase{" -5", -5}, DecimalCase{"\t\n +7", 7},
                      DecimalCase{"x", 0}, DecimalCase{"", 0}, DecimalCase{"-", 0}, DecimalCase{"+-3", 0},
                      DecimalCase{"- 3", 0}, DecimalCase{"0x10", 0}, DecimalCase{"1e3", 1}, DecimalCase{"007", 7},
                      DecimalCase{"3 4", 3}, DecimalCase{"2147483647", INT_MAX}, DecimalCase{"2147483648", INT_MAX},
                      DecimalCase{"99999999999999999999999", INT_MAX}, DecimalCase{"-2147483648", INT_MIN},
                      DecimalCase{"-2147483649", INT_MIN}, DecimalCase{"-99999999999999999999", INT_MIN}));

struct PositionalCase {
    const char* name;
    std::vector<std::string> args;
    std::int32_t mode;
    ImageAdjust adjust;
};

class Positionals : public ::testing::TestWithParam<PositionalCase> {};

TEST_P(Positionals, GiveTheModeAndTheAdjustmentsOnlyFromFourOn) {
    const PositionalCase& c = GetParam();
    const CommandLine line = parse(c.args);
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.settings.runMode, c.mode);
    EXPECT_EQ(line.settings.adjust.brightness, c.adjust.brightness);
    EXPECT_EQ(line.settings.adjust.contrast, c.adjust.contrast);
    EXPECT_EQ(line.settings.adjust.color, c.adjust.color);
    EXPECT_EQ(line.settings.capture.mode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Positionals,
    ::testing::Values(PositionalCase{"ModeOnly", {"3"}, 3, {0, 230, 100}},
                      PositionalCase{"ThreeArgumentsIgnoreTheAdjustments", {"4", "10", "300"}, 4, {0, 230, 100}},
                      PositionalCase{"FourArguments", {"1", "10", "200", "120"}, 1, {10, 200, 120}},
                      PositionalCase{"FifthIgnored", {"6", "-20", "400", "80", "extra"}, 6, {-20, 400, 80}},
                      PositionalCase{"NumberWithText", {"12abc"}, 12, {0, 230, 100}},
                      PositionalCase{"BlankBeforeSign", {"0", " -5", "x", "150"}, 0, {-5, 0, 150}},
                      PositionalCase{"NotANumberIsModeZero", {"x"}, 0, {0, 230, 100}},
                      PositionalCase{"SingleDashIsPositional", {"-1"}, -1, {0, 230, 100}},
                      PositionalCase{"OptionsAnywhere",
                                     {"--headless", "2", "--unpaced", "5", "--deterministic", "6", "7"},
                                     2, {5, 6, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, WithoutPositionalsPrintsTheUsage) {
    EXPECT_EQ(parse({}).action, CommandLine::Action::Usage);
    EXPECT_EQ(parse({"--headless", "--unpaced"}).action, CommandLine::Action::Usage);
}

TEST(CommandLine, HelpWinsOverPositionals) {
    EXPECT_EQ(parse({"3", "--help"}).action, CommandLine::Action::Help);
}

TEST(CommandLine, OptionsFillTheRunOptions) {
    const CommandLine line = parse({"--replay=in.qvx", "5", "--record=out.qvx", "--unpaced", "--headless",
                                    "--snapshot=pic.png", "--deterministic", "--duration=2.5", "--aspect",
                                    "--video=tape.mkv", "--overwrite"});
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    const RunOptions& o = line.settings.options;
    EXPECT_EQ(o.replayPath, "in.qvx");
    EXPECT_EQ(o.recordPath, "out.qvx");
    EXPECT_EQ(o.snapshotPath, "pic.png");
    EXPECT_EQ(o.videoPath, "tape.mkv");
    EXPECT_EQ(o.durationSeconds, 2.5);
    EXPECT_TRUE(o.unpaced && o.headless && o.deterministic && o.aspect && o.overwrite);
    EXPECT_FALSE(o.sim);

    const RunOptions plain = parse({"0"}).settings.options;
    EXPECT_FALSE(plain.replayPath || plain.recordPath || plain.snapshotPath || plain.videoPath ||
                 plain.durationSeconds || plain.sim);
    EXPECT_FALSE(plain.unpaced || plain.headless || plain.deterministic || plain.aspect || plain.overwrite);
}

TEST(CommandLine, SimTakesTheVirtualGrabbersSceneAndKeys) {
    const CommandLine bare = parse({"0", "--sim"});
    ASSERT_EQ(bare.action, CommandLine::Action::Run);
    ASSERT_TRUE(bare.settings.options.sim);
    EXPECT_EQ(bare.settings.options.sim->scene, "card");
    const CommandLine keyed = parse({"0", "--sim=ball,noise=4,eps=20"});
    ASSERT_EQ(keyed.action, CommandLine::Action::Run);
    ASSERT_TRUE(keyed.settings.options.sim);
    EXPECT_EQ(keyed.settings.options.sim->scene, "ball");
    EXPECT_EQ(keyed.settings.options.sim->noise, 4.0);
    EXPECT_EQ(keyed.settings.options.sim->eps, 20.0);
}

class UnknownOption : public ::testing::TestWithParam<const char*> {};

TEST_P(UnknownOption, IsNamedAsGiven) {
    const CommandLine line = parse({"0", GetParam(), "--headless"});
    EXPECT_EQ(line.action, CommandLine::Action::Error);
    EXPECT_EQ(line.message, "quorvix: unknown option '" + std::string(GetParam()) + "' (see --help)");
}

INSTANTIATE_TEST_SUITE_P(Options, UnknownOption,
                         ::testing::Values("--x", "--", "--helpme", "--simx", "--sim=card,bogus=1", "--sim=card,ball",
                                           "--sim=,noise=1", "--HEADLESS", "--replayed=a.qvx", "---help"));

struct BadValueCase {
    const char* arg;
    const char* message;
};

void PrintTo(const BadValueCase& c, std::ostream* out) { *out << c.arg; }

class BadValue : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(BadValue, NamesTheOptionAndTheValue) {
    const CommandLine line = parse({"0", GetParam().arg, "--headless"});
    EXPECT_EQ(line.action, CommandLine::Action::Error);
    EXPECT_EQ(line.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Options, BadValue,
    ::testing::Values(BadValueCase{"--duration=0", "quorvix: bad value for --duration: 0"},
                      BadValueCase{"--duration=-1", "quorvix: bad value for --duration: -1"},
                      BadValueCase{"--duration=abc", "quorvix: bad value for --duration: abc"},
                      BadValueCase{"--duration=2s", "quorvix: bad value for --duration: 2s"},
                      BadValueCase{"--duration=inf", "quorvix: bad value for --duration: inf"},
                      BadValueCase{"--duration=nan", "quorvix: bad value for --duration: nan"},
                      BadValueCase{"--duration=1=2", "quorvix: bad value for --duration: 1=2"},
                      BadValueCase{"--duration=", "quorvix: missing value for --duration (--duration=SECONDS)"},
                      BadValueCase{"--duration", "quorvix: missing value for --duration (--duration=SECONDS)"},
                      BadValueCase{"--replay", "quorvix: missing value for --replay (--replay=FILE)"},
                      BadValueCase{"--replay=", "quorvix: missing value for --replay (--replay=FILE)"},
                      BadValueCase{"--record", "quorvix: missing value for --record (--record=FILE)"},
                      BadValueCase{"--snapshot=", "quorvix: missing value for --snapshot (--snapshot=FILE)"},
                      BadValueCase{"--video", "quorvix: missing value for --video (--video=FILE)"},
                      BadValueCase{"--video=", "quorvix: missing value for --video (--video=FILE)"},
                      BadValueCase{"--help=1", "quorvix: bad value for --help: 1 (--help takes no value)"},
                      BadValueCase{"--version=", "quorvix: bad value for --version: '' (--version takes no value)"},
                      BadValueCase{"--unpaced=1", "quorvix: bad value for --unpaced: 1 (--unpaced takes no value)"},
                      BadValueCase{"--sim=", "quorvix: missing value for --sim (--sim[=SCENE][,KEY=VALUE...])"},
                      BadValueCase{"--sim=card,noise=x", "quorvix: bad value for --sim key noise: x"},
                      BadValueCase{"--sim=ball,seed=1,eps=", "quorvix: bad value for --sim key eps: ''"},
                      BadValueCase{"--sim=stall=-1", "quorvix: bad value for --sim key stall: -1"},
                      BadValueCase{"--wait=1", "quorvix: bad value for --wait: 1 (--wait takes no value)"},
                      BadValueCase{"--list-devices=x",
                                   "quorvix: bad value for --list-devices: x (--list-devices takes no value)"},
                      BadValueCase{"--device", "quorvix: missing value for --device (--device=BUS:ADDRESS)"},
                      BadValueCase{"--device=3", "quorvix: bad value for --device: 3 (BUS:ADDRESS, as --list-devices shows)"},
                      BadValueCase{"--device=0:4", "quorvix: bad value for --device: 0:4 (BUS:ADDRESS, as --list-devices shows)"},
                      BadValueCase{"--device=1:256", "quorvix: bad value for --device: 1:256 (BUS:ADDRESS, as --list-devices shows)"},
                      BadValueCase{"--device=1:", "quorvix: bad value for --device: 1: (BUS:ADDRESS, as --list-devices shows)"},
                      BadValueCase{"--device=1:2:3", "quorvix: bad value for --device: 1:2:3 (BUS:ADDRESS, as --list-devices shows)"},
                      BadValueCase{"--device=-1:4", "quorvix: bad value for --device: -1:4 (BUS:ADDRESS, as --list-devices shows)"}));

TEST(CommandLine, ValuesMayHoldEqualsSigns) {
    const CommandLine line = parse({"0", "--replay=a=b.qvx"});
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.settings.options.replayPath, "a=b.qvx");
}

TEST(CommandLine, ExactDashHIsHelpAndVersionAsksForTheVersion) {
    EXPECT_EQ(parse({"-h"}).action, CommandLine::Action::Help);
    EXPECT_EQ(parse({"3", "-h", "--headless"}).action, CommandLine::Action::Help);
    EXPECT_EQ(parse({"--version"}).action, CommandLine::Action::Version);
    EXPECT_EQ(parse({"3", "--version"}).action, CommandLine::Action::Version);
    EXPECT_EQ(parse({"--version", "-h"}).action, CommandLine::Action::Help);
    EXPECT_EQ(parse({"-h", "--version"}).action, CommandLine::Action::Help);
    // A bad option is reported even next to a request for the help.
    EXPECT_EQ(parse({"-h", "--duration=0"}).action, CommandLine::Action::Error);
    for (const char* dashed : {"-hh", "-help", "-H", "-"}) {
        const CommandLine line = parse({dashed});
        EXPECT_EQ(line.action, CommandLine::Action::Run) << dashed;
        EXPECT_EQ(line.settings.runMode, 0) << dashed;
    }
}

TEST(CommandLine, ExactDashYIsOverwrite) {
    const CommandLine line = parse({"-y", "3", "--record=take.qvx"});
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_TRUE(line.settings.options.overwrite);
    EXPECT_EQ(line.settings.runMode, 3);
    // Anything else with one dash stays a positional argument.
    const CommandLine doubled = parse({"-yy"});
    EXPECT_EQ(doubled.action, CommandLine::Action::Run);
    EXPECT_FALSE(doubled.settings.options.overwrite);
}

TEST(CommandLine, OneOrTwoAdjustmentsAreIgnoredWithANotice) {
    const CommandLine one = parse({"2", "--headless", "-20"});
    ASSERT_EQ(one.action, CommandLine::Action::Run);
    EXPECT_EQ(one.settings.adjust.brightness, 0);
    EXPECT_EQ(one.notice,
              "quorvix: ignoring -20: <Brightness> <Contrast> <Color> take effect only when all three are given");
    const CommandLine two = parse({"2", "-20", "400"});
    EXPECT_EQ(two.settings.adjust.contrast, 230);
    EXPECT_EQ(two.notice,
              "quorvix: ignoring -20 400: <Brightness> <Contrast> <Color> take effect only when all three are given");
    for (const auto& args : {std::vector<std::string>{"2"}, std::vector<std::string>{"2", "-20", "400", "80"},
                             std::vector<std::string>{"2", "-20", "400", "80", "extra"}}) {
        EXPECT_EQ(parse(args).notice, "") << args.size();
    }
}

TEST(CommandLine, DeviceTakesBusAndAddressInDecimalAsListed) {
    for (const char* given : {"--device=3:17", "--device=003:017"}) {
        const CommandLine line = parse({"0", given, "--wait"});
        ASSERT_EQ(line.action, CommandLine::Action::Run) << given;
        EXPECT_EQ(line.settings.options.device, (UsbAddress{3, 17})) << given;
        EXPECT_TRUE(line.settings.options.wait);
    }
    EXPECT_FALSE(parse({"0"}).settings.options.device || parse({"0"}).settings.options.wait);
    // They choose a USB grabber: not a replay or the virtual grabber.
    for (const char* other : {"--replay=a.qvx", "--sim"}) {
        for (const char* choice : {"--device=1:2", "--wait"}) {
            const CommandLine line = parse({"0", other, choice});
            EXPECT_EQ(line.action, CommandLine::Action::Error) << other << " " << choice;
            EXPECT_EQ(line.message,
                      "quorvix: --device and --wait choose a USB grabber; they cannot be used with --replay or --sim");
        }
    }
}

TEST(CommandLine, ListDevicesNeedsNoModeAndHelpWinsOverIt) {
    EXPECT_EQ(parse({"--list-devices"}).action, CommandLine::Action::ListDevices);
    EXPECT_EQ(parse({"3", "--list-devices", "--headless"}).action, CommandLine::Action::ListDevices);
    EXPECT_EQ(parse({"--list-devices", "-h"}).action, CommandLine::Action::Help);
}

TEST(CommandLine, AReplayWithoutAModeTakesItsModeFromTheFile) {
    const CommandLine bare = parse({"--replay=a.qvx", "--headless"});
    ASSERT_EQ(bare.action, CommandLine::Action::Run);
    EXPECT_TRUE(bare.settings.modeFromReplay);
    const CommandLine given = parse({"--replay=a.qvx", "4"});
    ASSERT_EQ(given.action, CommandLine::Action::Run);
    EXPECT_FALSE(given.settings.modeFromReplay);
    EXPECT_EQ(given.settings.runMode, 4);
}

TEST(CommandLine, ReplayAndSimTogetherAreRefused) {
    const CommandLine line = parse({"0", "--replay=a.qvx", "--sim"});
    EXPECT_EQ(line.action, CommandLine::Action::Error);
    EXPECT_EQ(line.message, "quorvix: --replay and --sim cannot be used together");
}

}  // namespace
}  // namespace quorvix::test
