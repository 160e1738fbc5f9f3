/*
 * Feeds argument lists to parseCommandLine and checks the CommandLine that comes back: its action,
 * the settings behind a Run, the text of an Error and the notice of a run that shows no picture.
 * Rules that vary with the input are tables run through one parameterised body, while rules that
 * join several options have tests of their own. Messages are compared whole, so a change of
 * wording or punctuation in the parser has to be made here as well. The tests share no state and
 * create none of the files they name, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>

#include "app/CommandLine.h"

namespace quorvix::test {
namespace {

// Takes the vector by value so that a braced list can stand directly in the call, with {} for an
// empty command line. The program name is not part of the list: {"3"} is already mode 3.
CommandLine parse(std::vector<std::string> args) { return parseCommandLine(args); }

// readDecimal is judged by its value alone, so an expected 0 stands both for a written zero and
// for a text that holds no number.
struct DecimalCase {
    const char* text;
    std::int32_t value;
};

class Decimal : public ::testing::TestWithParam<DecimalCase> {};

// The text is added to the failure message because GoogleTest shows a struct without a printer as
// raw bytes.
TEST_P(Decimal, ReadsBlanksOneSignAndDigitsUpToTheFirstOtherCharacter) {
    EXPECT_EQ(readDecimal(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Reading stops at the first character that does not fit: "0x10" gives the 0 before the x, and
// "1e3" gives 1. Blanks may come before the sign but not after it, so "- 3" gives 0. Values out of
// range are clamped and do not wrap: 2147483648, one above the maximum, gives INT_MAX. The 20 and
// 23 digit texts exceed 64 bits too, so reading into a wider integer and clamping afterwards would
// not be enough.
INSTANTIATE_TEST_SUITE_P(
    Texts, Decimal,
    ::testing::Values(DecimalCase{"12abc", 12}, DecimalCase{" -5", -5}, DecimalCase{"\t\n +7", 7},
                      DecimalCase{"x", 0}, DecimalCase{"", 0}, DecimalCase{"-", 0}, DecimalCase{"+-3", 0},
                      DecimalCase{"- 3", 0}, DecimalCase{"0x10", 0}, DecimalCase{"1e3", 1}, DecimalCase{"007", 7},
                      DecimalCase{"3 4", 3}, DecimalCase{"2147483647", INT_MAX}, DecimalCase{"2147483648", INT_MAX},
                      DecimalCase{"99999999999999999999999", INT_MAX}, DecimalCase{"-2147483648", INT_MIN},
                      DecimalCase{"-2147483649", INT_MIN}, DecimalCase{"-99999999999999999999", INT_MIN}));

// `name` becomes part of the test's name, so it has to be unique within the table and free of
// blanks and punctuation. `adjust` is written in the order of the three arguments, as the
// FourArguments case shows.
struct PositionalCase {
    const char* name;
    std::vector<std::string> args;
    std::int32_t mode;
    ImageAdjust adjust;
};

class Positionals : public ::testing::TestWithParam<PositionalCase> {};

// The action is asserted first, so that a refused line fails there and not in a string of
// misleading field mismatches. The mode has to arrive in two places, runMode and capture.mode, and
// unchanged even when it is outside 0 to 6.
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

// A mode alone leaves the adjustments at 0, 230 and 100. "080" is decimal 80, not octal, and "-1"
// counts as a positional because a digit follows the dash. In OptionsAnywhere the flags drop out
// and 2, 5, 6, 7 remain: mode 2 with adjustments 5, 6 and 7. The 5 after --unpaced is therefore
// not taken as that flag's value.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Positionals,
    ::testing::Values(PositionalCase{"ModeOnly", {"3"}, 3, {0, 230, 100}},
                      PositionalCase{"FourArguments", {"1", "10", "200", "120"}, 1, {10, 200, 120}},
                      PositionalCase{"SignsBlanksAndZeros", {"+6", " -20", "\t400", "080"}, 6, {-20, 400, 80}},
                      PositionalCase{"ModeOutsideZeroToSix", {"12"}, 12, {0, 230, 100}},
                      PositionalCase{"BeyondThirtyTwoBitsSaturates", {"99999999999", "0", "230", "100"}, INT_MAX, {0, 230, 100}},
                      PositionalCase{"DashAndDigitIsPositional", {"-1"}, -1, {0, 230, 100}},
                      PositionalCase{"OptionsAnywhere",
                                     {"--headless", "2", "--unpaced", "5", "--deterministic", "6", "7"},
                                     2, {5, 6, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// Flags alone do not make a run, so they end in the usage just as an empty line does. A replay is
// the exception, since it can do without a mode.
TEST(CommandLine, WithoutPositionalsPrintsTheUsage) {
    EXPECT_EQ(parse({}).action, CommandLine::Action::Usage);
    EXPECT_EQ(parse({"--headless", "--unpaced"}).action, CommandLine::Action::Usage);
}

// The 3 would start a run by itself; the request for help takes precedence although it comes
// later.
TEST(CommandLine, HelpWinsOverPositionals) {
    EXPECT_EQ(parse({"3", "--help"}).action, CommandLine::Action::Help);
}

TEST(CommandLine, OptionsFillTheRunOptions) {
    // The mode stands between options to show that its place is free. The blank in the camera name
    // needs no quoting here, because each list element is one argument, already split.
    const CommandLine line = parse({"--replay=in.qvx", "5", "--record=out.qvx", "--unpaced", "--headless",
                                    "--snapshot=pic.png", "--deterministic", "--duration=2.5", "--aspect",
                                    "--video=tape.mkv", "--camera=Bench grabber", "--loop", "--snapshot-shape=4:3",
                                    "--overwrite"});
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    const RunOptions& o = line.settings.options;
    EXPECT_EQ(o.replayPath, "in.qvx");
    EXPECT_EQ(o.recordPath, "out.qvx");
    EXPECT_EQ(o.snapshotPath, "pic.png");
    EXPECT_EQ(o.videoPath, "tape.mkv");
    EXPECT_EQ(o.cameraName, "Bench grabber");
    EXPECT_EQ(o.durationSeconds, 2.5);
    // The flags are joined in one check, so a failure does not tell which of them was lost.
    EXPECT_TRUE(o.unpaced && o.headless && o.deterministic && o.aspect && o.loop && o.overwrite);
    EXPECT_EQ(o.snapshotShape, SnapshotShape::FourThree);
    // The virtual grabber stays off here; it could not be added to this list, as it is refused
    // beside --replay.
    EXPECT_FALSE(o.sim);

    // With a mode alone, the optional values have to stay empty, so that later code can tell "not
    // given" from a given value.
    const RunOptions plain = parse({"0"}).settings.options;
    EXPECT_FALSE(plain.replayPath || plain.recordPath || plain.snapshotPath || plain.videoPath ||
                 plain.cameraName || plain.durationSeconds || plain.sim);
    // --camera may stand without a value and then takes this built-in name. "--camera=" is
    // different: the equals sign promises a name, and its absence is an error.
    EXPECT_EQ(parse({"6", "--camera"}).settings.options.cameraName, "Quorvix PAL grabber");
    EXPECT_FALSE(plain.unpaced || plain.headless || plain.deterministic || plain.aspect || plain.loop ||
                 plain.overwrite);
    EXPECT_EQ(plain.snapshotShape, SnapshotShape::Exact);
}

TEST(CommandLine, SimTakesTheVirtualGrabbersSceneAndKeys) {
    // --sim without a value selects the scene "card".
    const CommandLine bare = parse({"0", "--sim"});
    ASSERT_EQ(bare.action, CommandLine::Action::Run);
    // Asserted, not just expected, because the next line reads through `sim`, which is undefined
    // when it is empty.
    ASSERT_TRUE(bare.settings.options.sim);
    EXPECT_EQ(bare.settings.options.sim->scene, "card");
    // The value is split at commas: the first item is the scene and the rest are key and number
    // pairs, here "ball", noise 4 and eps 20.
    const CommandLine keyed = parse({"0", "--sim=ball,noise=4,eps=20"});
    ASSERT_EQ(keyed.action, CommandLine::Action::Run);
    ASSERT_TRUE(keyed.settings.options.sim);
    EXPECT_EQ(keyed.settings.options.sim->scene, "ball");
    EXPECT_EQ(keyed.settings.options.sim->noise, 4.0);
    EXPECT_EQ(keyed.settings.options.sim->eps, 20.0);
}

class UnknownOption : public ::testing::TestWithParam<const char*> {};

// The message quotes the argument whole, including whatever follows its equals sign. The mode and
// --headless around it are valid, so the error comes from the tested argument.
TEST_P(UnknownOption, IsNamedAsGiven) {
    const CommandLine line = parse({"0", GetParam(), "--headless"});
    EXPECT_EQ(line.action, CommandLine::Action::Error);
    EXPECT_EQ(line.message, "quorvix: unknown option '" + std::string(GetParam()) + "' (see --help)");
}

// Option names match exactly and by case: "--simx" and "--HEADLESS" are not near enough. Short
// options neither combine nor take attached text, hence "-hh" and "-q1". An unknown key or a
// second scene makes the whole --sim argument unknown, while a known key with a bad number is
// reported by key in the BadValue table.
INSTANTIATE_TEST_SUITE_P(Options, UnknownOption,
                         ::testing::Values("--x", "--", "--helpme", "--simx", "--sim=card,bogus=1", "--sim=card,ball",
                                           "--sim=,noise=1", "--HEADLESS", "--replayed=a.qvx", "---help", "-v", "-V",
                                           "-hh", "-help", "-H", "-Q", "-q1", "-x5"));

struct BadValueCase {
    const char* arg;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadValueCase. These cases are numbered, not named, and the argument printed here is what
// identifies a failing one.
void PrintTo(const BadValueCase& c, std::ostream* out) { *out << c.arg; }

class BadValue : public ::testing::TestWithParam<BadValueCase> {};

// As with the unknown options, valid arguments surround the tested one, so that a good mode or
// flag cannot hide the error.
TEST_P(BadValue, NamesTheOptionAndTheValue) {
    const CommandLine line = parse({"0", GetParam().arg, "--headless"});
    EXPECT_EQ(line.action, CommandLine::Action::Error);
    EXPECT_EQ(line.message, GetParam().message);
}

// For an option that needs a value, "--duration" and "--duration=" are both a missing value. For a
// flag the equals sign itself is the mistake, so "--version=" is a bad value, shown as ''. A
// duration has to be a finite number above zero with no text after it, which rules out inf, nan
// and "2s". "--sim=stall=-1" shows that a key may come first, without a scene. An empty key value,
// as in "eps=", is reported under that key.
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
                      BadValueCase{"--camera=", "quorvix: missing value for --camera (--camera[=NAME])"},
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
                      BadValueCase{"--device=-1:4", "quorvix: bad value for --device: -1:4 (BUS:ADDRESS, as --list-devices shows)"},
                      BadValueCase{"--loop=1", "quorvix: bad value for --loop: 1 (--loop takes no value)"},
                      BadValueCase{"--snapshot-shape", "quorvix: missing value for --snapshot-shape (--snapshot-shape=exact or 4:3)"},
                      BadValueCase{"--snapshot-shape=", "quorvix: missing value for --snapshot-shape (--snapshot-shape=exact or 4:3)"},
                      BadValueCase{"--snapshot-shape=16:9", "quorvix: bad value for --snapshot-shape: 16:9 (exact or 4:3)"},
                      BadValueCase{"--snapshot-shape=Exact", "quorvix: bad value for --snapshot-shape: Exact (exact or 4:3)"}));

// The name ends at the first equals sign and later ones belong to the value: "--replay=a=b.qvx"
// gives "a=b.qvx".
TEST(CommandLine, ValuesMayHoldEqualsSigns) {
    const CommandLine line = parse({"0", "--replay=a=b.qvx"});
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.settings.options.replayPath, "a=b.qvx");
}

// Bad usage: the value or argument named, nothing run.
struct RefusedCase {
    // Used as the test's name, so the same limits hold as for PositionalCase: unique, and letters
    // or digits.
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Here the case supplies the complete argument list, because the mistake may lie in the
// positionals or in a combination and not in one option.
TEST_P(Refused, NamesWhatIsWrong) {
    const CommandLine line = parse(GetParam().args);
    EXPECT_EQ(line.action, CommandLine::Action::Error);
    EXPECT_EQ(line.message, GetParam().message);
}

// Positionals are stricter than readDecimal, which reads "6x" as 6: the whole argument has to be a
// number. A blank in front is accepted, one behind is not. Adjustments come as three or none, and
// the message lists those given. Of several surplus arguments the first is named. A repeat is
// refused even with the same value, and short and long spellings count as one option, reported by
// the long name. --list-devices refuses even -h and -q.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Refused,
    ::testing::Values(
        RefusedCase{"ModeWord", {"abc"}, "quorvix: bad value for <Mode>: abc (a whole number)"},
        RefusedCase{"ModeWithText", {"6x"}, "quorvix: bad value for <Mode>: 6x (a whole number)"},
        RefusedCase{"ModeFraction", {"3.5"}, "quorvix: bad value for <Mode>: 3.5 (a whole number)"},
        RefusedCase{"ModeEmpty", {""}, "quorvix: bad value for <Mode>: '' (a whole number)"},
        RefusedCase{"ModeSignOnly", {"-"}, "quorvix: bad value for <Mode>: - (a whole number)"},
        RefusedCase{"ModeBlankAfter", {"3 "}, "quorvix: bad value for <Mode>: 3  (a whole number)"},
        RefusedCase{"ModeHex", {"0x10"}, "quorvix: bad value for <Mode>: 0x10 (a whole number)"},
        RefusedCase{"BrightnessWord", {"0", "x", "230", "100"}, "quorvix: bad value for <Brightness>: x (a whole number)"},
        RefusedCase{"ContrastExponent", {"0", "0", "1e3", "100"}, "quorvix: bad value for <Contrast>: 1e3 (a whole number)"},
        RefusedCase{"ColorSignTwice", {"0", "0", "230", "+-3"}, "quorvix: bad value for <Color>: +-3 (a whole number)"},
        RefusedCase{"OneAdjustment", {"2", "--headless", "-20"},
                    "quorvix: give <Brightness> <Contrast> <Color> all three or none (given: -20)"},
        RefusedCase{"TwoAdjustments", {"4", "10", "300"},
                    "quorvix: give <Brightness> <Contrast> <Color> all three or none (given: 10 300)"},
        RefusedCase{"ExtraArgument", {"6", "-20", "400", "80", "extra", "more"},
                    "quorvix: extra argument 'extra' (the command line takes <Mode> [<Brightness> <Contrast> <Color>])"},
        RefusedCase{"FlagTwice", {"0", "--headless", "--headless"}, "quorvix: --headless given twice"},
        RefusedCase{"ValueTwice", {"0", "--duration=1", "--duration=1"}, "quorvix: --duration given twice"},
        RefusedCase{"SimTwice", {"0", "--sim", "--sim=ball"}, "quorvix: --sim given twice"},
        RefusedCase{"ShortAndLongHelp", {"-h", "--help"}, "quorvix: --help given twice"},
        RefusedCase{"ShortAndLongQuiet", {"0", "--quiet", "-q"}, "quorvix: --quiet given twice"},
        RefusedCase{"QuietWithValue", {"0", "--quiet=yes"}, "quorvix: bad value for --quiet: yes (--quiet takes no value)"},
        RefusedCase{"ListDevicesWithAMode", {"3", "--list-devices"}, "quorvix: --list-devices takes no other arguments"},
        RefusedCase{"ListDevicesWithHelp", {"--list-devices", "-h"}, "quorvix: --list-devices takes no other arguments"},
        RefusedCase{"ListDevicesQuiet", {"-q", "--list-devices"}, "quorvix: --list-devices takes no other arguments"},
        RefusedCase{"LoopWithoutReplay", {"0", "--loop"}, "quorvix: --loop starts a replay again at its end; it needs --replay"},
        RefusedCase{"LoopOfTheVirtualGrabber", {"0", "--sim", "--loop"},
                    "quorvix: --loop starts a replay again at its end; it needs --replay"},
        RefusedCase{"SnapshotShapeTwice", {"0", "--snapshot-shape=4:3", "--snapshot-shape=exact"},
                    "quorvix: --snapshot-shape given twice"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, QuietIsDashQOrQuiet) {
    for (const char* quiet : {"-q", "--quiet"}) {
        // The mode follows directly, which also shows that -q does not take the 6 as a value.
        const CommandLine line = parse({quiet, "6"});
        ASSERT_EQ(line.action, CommandLine::Action::Run) << quiet;
        EXPECT_TRUE(line.settings.options.quiet) << quiet;
    }
    EXPECT_FALSE(parse({"6"}).settings.options.quiet);
}

TEST(CommandLine, OverwriteIsDashYOrOverwrite) {
    for (const char* overwrite : {"-y", "--overwrite"}) {
        const CommandLine line = parse({"3", overwrite, "--record=take.qvx"});
        ASSERT_EQ(line.action, CommandLine::Action::Run) << overwrite;
        EXPECT_TRUE(line.settings.options.overwrite) << overwrite;
    }
    // Both spellings set one option, so using them together is a repeat, named in its long form.
    EXPECT_EQ(parse({"3", "-y", "--overwrite"}).message, "quorvix: --overwrite given twice");
}

// A mode without a picture runs with one line saying so; adjustments that leave no picture
// run with their warning (app/NoPictureWarnings.h has the cases); good ones say nothing.
TEST(CommandLine, ARunWithoutAPictureGetsItsLine) {
    // 7 is the first mode above the range. The run still goes ahead, so this is a notice and not
    // an error.
    EXPECT_EQ(parse({"7"}).notice, "quorvix: mode 7 is not one of 0 to 6: the capture runs without a picture");
    // These adjustments earn a warning of their own in mode 6, as the next check shows. With a
    // mode that gives no picture anyway, the line about the mode replaces it.
    EXPECT_EQ(parse({"-1", "0", "9000", "100"}).notice,
              "quorvix: mode -1 is not one of 0 to 6: the capture runs without a picture");
    EXPECT_EQ(parse({"6", "0", "9000", "100"}).notice,
              "quorvix: brightness 0 and contrast 9000 give almost no picture: only 3 % of the greys from black to "
              "white show as grey, the rest as white");
    // The vectors are spelled out because a range-for cannot deduce a type from nested braces. One
    // list relies on the default adjustments, the other gives its own.
    for (const auto& args : {std::vector<std::string>{"0"}, std::vector<std::string>{"6", "-20", "400", "80"}}) {
        const CommandLine line = parse(args);
        EXPECT_EQ(line.action, CommandLine::Action::Run);
        EXPECT_EQ(line.notice, "") << args[0];
    }
}

// The ranking is error, help, version, run, whatever the order on the line: "--version -h" and "-h
// --version" both give the help, and either request outranks a mode.
TEST(CommandLine, ExactDashHIsHelpAndVersionAsksForTheVersion) {
    EXPECT_EQ(parse({"-h"}).action, CommandLine::Action::Help);
    EXPECT_EQ(parse({"3", "-h", "--headless"}).action, CommandLine::Action::Help);
    EXPECT_EQ(parse({"--version"}).action, CommandLine::Action::Version);
    EXPECT_EQ(parse({"3", "--version"}).action, CommandLine::Action::Version);
    EXPECT_EQ(parse({"--version", "-h"}).action, CommandLine::Action::Help);
    EXPECT_EQ(parse({"-h", "--version"}).action, CommandLine::Action::Help);
    // A bad option is reported even next to a request for the help.
    EXPECT_EQ(parse({"-h", "--duration=0"}).action, CommandLine::Action::Error);
}

TEST(CommandLine, DeviceTakesBusAndAddressInDecimalAsListed) {
    // Leading zeros do not make the numbers octal: 017 is address 17, not 15.
    for (const char* given : {"--device=3:17", "--device=003:017"}) {
        const CommandLine line = parse({"0", given, "--wait"});
        ASSERT_EQ(line.action, CommandLine::Action::Run) << given;
        // The parentheses are needed because braces do not shield the comma from the macro. A
        // device that was not set compares unequal to an address, so this also proves that one was
        // set.
        EXPECT_EQ(line.settings.options.device, (UsbAddress{3, 17})) << given;
        EXPECT_TRUE(line.settings.options.wait);
    }
    EXPECT_FALSE(parse({"0"}).settings.options.device || parse({"0"}).settings.options.wait);
    // --device chooses a USB grabber: not a replay or the virtual grabber. --wait waits for a
    // grabber to be there, which the virtual one is from the start, and for it to come back.
    const std::string device = "quorvix: --device chooses a USB grabber; it cannot be used with --replay or --sim";
    const std::string wait = "quorvix: --wait waits for a grabber; it cannot be used with --replay";
    // --sim with --wait is absent from these pairs because it is allowed, as checked below. The
    // three tuples must have the same type for the list to be deduced, so `device` and `wait` are
    // both std::string.
    for (const auto& [other, choice, message] :
         {std::tuple{"--replay=a.qvx", "--device=1:2", device}, std::tuple{"--sim", "--device=1:2", device},
          std::tuple{"--replay=a.qvx", "--wait", wait}}) {
        const CommandLine line = parse({"0", other, choice});
        EXPECT_EQ(line.action, CommandLine::Action::Error) << other << " " << choice;
        EXPECT_EQ(line.message, message);
    }
    // The message is added to the failure output, so that an unexpected refusal shows the parser's
    // reason.
    const CommandLine simWait = parse({"0", "--sim=card,unplug=1,replug=0.5", "--wait"});
    ASSERT_EQ(simWait.action, CommandLine::Action::Run) << simWait.message;
    EXPECT_TRUE(simWait.settings.options.wait);
    ASSERT_TRUE(simWait.settings.options.sim);
    EXPECT_EQ(simWait.settings.options.sim->replug, 0.5);
}

// Its refusals beside a mode, the help or -q are in the Refused table.
TEST(CommandLine, ListDevicesStandsAlone) {
    EXPECT_EQ(parse({"--list-devices"}).action, CommandLine::Action::ListDevices);
}

// The same line without --replay would end in the usage. Here it runs, and modeFromReplay tells
// the caller that runMode does not hold the user's choice.
TEST(CommandLine, AReplayWithoutAModeTakesItsModeFromTheFile) {
    const CommandLine bare = parse({"--replay=a.qvx", "--headless"});
    ASSERT_EQ(bare.action, CommandLine::Action::Run);
    EXPECT_TRUE(bare.settings.modeFromReplay);
    // A mode on the command line takes precedence over the one in the file and leaves the flag
    // unset.
    const CommandLine given = parse({"--replay=a.qvx", "4"});
    ASSERT_EQ(given.action, CommandLine::Action::Run);
    EXPECT_FALSE(given.settings.modeFromReplay);
    EXPECT_EQ(given.settings.runMode, 4);
}

// Each of the two runs beside a mode by itself. Together neither overrides the other, and the
// message names both.
TEST(CommandLine, ReplayAndSimTogetherAreRefused) {
    const CommandLine line = parse({"0", "--replay=a.qvx", "--sim"});
    EXPECT_EQ(line.action, CommandLine::Action::Error);
    EXPECT_EQ(line.message, "quorvix: --replay and --sim cannot be used together");
}

}  // namespace
}  // namespace quorvix::test
