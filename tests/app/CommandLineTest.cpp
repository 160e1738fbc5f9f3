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
                                    "--snapshot=pic.png", "--deterministic", "--duration=2.5"});
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    const RunOptions& o = line.settings.options;
    EXPECT_EQ(o.replayPath, "in.qvx");
    EXPECT_EQ(o.recordPath, "out.qvx");
    EXPECT_EQ(o.snapshotPath, "pic.png");
    EXPECT_EQ(o.durationSeconds, 2.5);
    EXPECT_TRUE(o.unpaced && o.headless && o.deterministic);
    EXPECT_FALSE(o.sim);

    const RunOptions plain = parse({"0"}).settings.options;
    EXPECT_FALSE(plain.replayPath || plain.recordPath || plain.snapshotPath || plain.durationSeconds || plain.sim);
    EXPECT_FALSE(plain.unpaced || plain.headless || plain.deterministic);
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

class BadOption : public ::testing::TestWithParam<const char*> {};

TEST_P(BadOption, IsAnUnknownOptionNamedAsGiven) {
    const CommandLine line = parse({"0", GetParam(), "--headless"});
    EXPECT_EQ(line.action, CommandLine::Action::Error);
    EXPECT_EQ(line.message, "quorvix: unknown option '" + std::string(GetParam()) + "' (see --help)");
}

INSTANTIATE_TEST_SUITE_P(Options, BadOption,
                         ::testing::Values("--x", "--", "--helpme", "--help=1", "--replay", "--replay=", "--record",
                                           "--snapshot=", "--unpaced=1", "--duration=0", "--duration=-1",
                                           "--duration=abc", "--duration=2s", "--duration=inf", "--duration=nan",
                                           "--duration=", "--simx", "--sim=card,bogus=1", "--sim=card,noise=x",
                                           "--HEADLESS"));

TEST(CommandLine, ReplayAndSimTogetherAreRefused) {
    const CommandLine line = parse({"0", "--replay=a.qvx", "--sim"});
    EXPECT_EQ(line.action, CommandLine::Action::Error);
    EXPECT_EQ(line.message, "quorvix: --replay and --sim cannot be used together");
}

}  // namespace
}  // namespace quorvix::test
