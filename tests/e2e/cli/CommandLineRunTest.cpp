// The command line through the program: --version, -h, bad values named, the notice for ignored
// adjustments, and the snapshot's checks before the run and its format after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

// Reads at most count bytes, in binary mode so that they are compared as stored. The string starts
// full of zeros and is cut to gcount(), so a short file gives a short string and a file that
// cannot be opened gives an empty one, and padding never counts as content.
std::string firstBytes(const std::string& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

TEST(Version, PrintsTheProjectVersionWhereverItStands) {
    // The second list puts the option between a mode and another option: --version must win there
    // too, with no run started.
    for (const auto& args : {std::vector<std::string>{"--version"}, std::vector<std::string>{"3", "--version", "--headless"}}) {
        const ProgramResult run = runQuorvix(args, 30);
        EXPECT_EQ(run.exitStatus, 0);
        // The adjacent literals are joined at compile time, so QUORVIX_VERSION has to be a string
        // literal macro.
        EXPECT_EQ(run.out, "quorvix " QUORVIX_VERSION "\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(ShortHelp, TheExactArgumentIsHelpAndADashBeforeADigitIsPositional) {
    const ProgramResult help = runQuorvix({"--help"}, 30);
    // This output is the reference for the -h runs below, so the test stops here if --help itself
    // does not work.
    ASSERT_EQ(help.exitStatus, 0);
    for (const auto& args : {std::vector<std::string>{"-h"}, std::vector<std::string>{"3", "-h"}}) {
        const ProgramResult run = runQuorvix(args, 30);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, help.out);
    }
    // "-5" is a mode like any other text: a run on the USB link, which finds no grabber here.
    const ProgramResult run = runQuorvix({"-5"}, 30);
    // Reaching the USB open proves that "-5" was taken as a mode: as an option it would have ended
    // like "-help" below, with status 2 and a line on stderr. The device error itself goes to
    // stdout.
    EXPECT_EQ(run.out, "Error: usbOpenDevice failed (1).\n");
    // Nor is "-help" the help: an unknown option.
    const ProgramResult dashHelp = runQuorvix({"-help"}, 30);
    EXPECT_EQ(dashHelp.exitStatus, 2);
    EXPECT_EQ(dashHelp.err, "quorvix: unknown option '-help' (see --help)\n");
}

TEST(Help, ListsTheNewOptionsAndTheExitStatus) {
    const ProgramResult run = runQuorvix({"--help"}, 30);
    // The leading newline and indent tie an entry to the start of its own line, so a mention of
    // the option inside running text does not count. The space after a name keeps a longer name
    // from matching.
    for (const char* text : {"\n  -h, --help ", "\n  --version ", "\n  --snapshot=FILE ", "\n- Exit status\n",
                             "\n  0      ", "\n  1      ", "\n  2      ", "\n  128+N  ",
                             "the first of 128+N, 1, 2, 0.\n"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
}

// The name becomes part of the gtest test name, so it must be unique and hold only letters and
// digits. The message is the whole expected line without its newline, which the test adds.
struct BadArgumentCase {
    const char* name;
    const char* arg;
    const char* message;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the struct.
// Without it gtest would print the raw bytes of the struct, which are pointers.
void PrintTo(const BadArgumentCase& c, std::ostream* out) { *out << c.arg; }

class BadArgument : public ::testing::TestWithParam<BadArgumentCase> {};

TEST_P(BadArgument, IsOneLineNamingTheOptionAndStatusTwoBeforeAnyDevice) {
    // The mode and --headless are good, so the argument between them is the only thing to refuse.
    // With a case like --duration=0, a run that was not refused would go on to the USB link and
    // print on stdout, as "-5" does above; the empty stdout therefore shows that no device was
    // tried.
    const ProgramResult run = runQuorvix({"0", GetParam().arg, "--headless"}, 30);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(GetParam().message) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Options, BadArgument,
    ::testing::Values(
        BadArgumentCase{"DurationZero", "--duration=0", "quorvix: bad value for --duration: 0"},
        BadArgumentCase{"DurationNegative", "--duration=-1", "quorvix: bad value for --duration: -1"},
        BadArgumentCase{"DurationWithUnit", "--duration=2s", "quorvix: bad value for --duration: 2s"},
        BadArgumentCase{"DurationInfinite", "--duration=inf", "quorvix: bad value for --duration: inf"},
        BadArgumentCase{"DurationMissing", "--duration", "quorvix: missing value for --duration (--duration=SECONDS)"},
        BadArgumentCase{"ReplayEmpty", "--replay=", "quorvix: missing value for --replay (--replay=FILE)"},
        BadArgumentCase{"RecordMissing", "--record", "quorvix: missing value for --record (--record=FILE)"},
        BadArgumentCase{"SnapshotEmpty", "--snapshot=", "quorvix: missing value for --snapshot (--snapshot=FILE)"},
        BadArgumentCase{"FlagWithValue", "--unpaced=1", "quorvix: bad value for --unpaced: 1 (--unpaced takes no value)"},
        BadArgumentCase{"HelpWithValue", "--help=all", "quorvix: bad value for --help: all (--help takes no value)"},
        BadArgumentCase{"SimKeyValue", "--sim=card,noise=x", "quorvix: bad value for --sim key noise: x"},
        BadArgumentCase{"SimKeyOutOfRange", "--sim=drop=2", "quorvix: bad value for --sim key drop: 2"},
        BadArgumentCase{"SimEmpty", "--sim=", "quorvix: missing value for --sim (--sim[=SCENE][,KEY=VALUE...])"},
        BadArgumentCase{"SimUnknownKey", "--sim=card,bogus=1", "quorvix: unknown option '--sim=card,bogus=1' (see --help)"},
        BadArgumentCase{"Misspelt", "--headles", "quorvix: unknown option '--headles' (see --help)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bad usage at the positional arguments: one line naming what is wrong, status 2, no device.
TEST(BadUsage, IsOneLineNamingTheArgumentAndStatusTwo) {
    // Positional arguments are named by their place: in 0 10 300x 100 the third is 300x, so the
    // message says <Contrast>. A number must be used up to its end, so 6x is not read as 6. The
    // adjustments come as a set, so 10 alone is refused, and a fifth positional is one too many.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"abc"}, "quorvix: bad value for <Mode>: abc (a whole number)"},
        {{"6x", "--sim"}, "quorvix: bad value for <Mode>: 6x (a whole number)"},
        {{"0", "10", "300x", "100", "--sim"}, "quorvix: bad value for <Contrast>: 300x (a whole number)"},
        {{"0", "10", "--sim"}, "quorvix: give <Brightness> <Contrast> <Color> all three or none (given: 10)"},
        {{"0", "10", "300", "100", "5", "--sim"},
         "quorvix: extra argument '5' (the command line takes <Mode> [<Brightness> <Contrast> <Color>])"},
        {{"3", "-v"}, "quorvix: unknown option '-v' (see --help)"},
        {{"3", "--sim", "--sim"}, "quorvix: --sim given twice"},
        {{"--list-devices", "3"}, "quorvix: --list-devices takes no other arguments"},
    };
    for (const auto& c : cases) {
        const ProgramResult run = runQuorvix(c.args, 30);
        EXPECT_EQ(run.exitStatus, 2) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_EQ(run.err, std::string(c.message) + "\n");
    }
}

// Built during static initialisation, so vectorsDir() runs before main. The --replay argument must
// stay first: the Quiet test takes element 0 on its own.
const std::vector<std::string> kShortReplay{"--replay=" + vectorsDir() + "/v-mode0.qvx", "--headless", "--unpaced",
                                            "--duration=0.1"};

// The list is taken by value and the replay options go at its end, so the caller's mode or -q
// stays in front.
std::vector<std::string> withShortReplay(std::vector<std::string> args) {
    args.insert(args.end(), kShortReplay.begin(), kShortReplay.end());
    return args;
}

// A mode outside 0 to 6 runs the capture, its report included, and says it makes no picture.
TEST(NoPicture, AModeOutsideZeroToSixRunsWithOneLine) {
    const ProgramResult run = runQuorvix(withShortReplay({"7"}), 30);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with("quorvix: mode 7 is not one of 0 to 6: the capture runs without a picture\n"))
        << run.err;
    // The newline ties the label to the start of a line. The figure after it is left unchecked.
    EXPECT_NE(run.out.find("\nFrameErrorRate ="), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("End of stream.\n"));
    // A recording of such a mode, replayed in the mode its header gives, says so too.
    const std::string recording = scratchDir() + "/mode7.qvx";
    // The simulated card needs no hardware. The replay below reads this recording, so the test
    // stops if it was not made.
    ASSERT_EQ(runQuorvix({"7", "--sim", "--headless", "--unpaced", "--duration=0.1", "--record=" + recording}, 30)
                  .exitStatus,
              0);
    // No mode is given, so 7 can only come from the recording's header. The exact match also fixes
    // the order: first the mode taken, then the notice about it.
    const ProgramResult replay = runQuorvix({"--replay=" + recording, "--headless", "--unpaced"}, 30);
    EXPECT_EQ(replay.exitStatus, 0);
    EXPECT_EQ(replay.err, "quorvix: replaying in mode 7, as recorded\n"
                          "quorvix: mode 7 is not one of 0 to 6: the capture runs without a picture\n");
}

// Adjustments that leave no picture: the run goes on after the warning, and its picture is
// what the warning says; the documented ranges' corners give a picture and no line.
TEST(NoPicture, AdjustmentsThatLeaveNoneAreWarnedOfAndTheRunGoesOn) {
    const std::string dir = scratchDir();
    const struct {
        std::vector<std::string> adjustments;
        std::string warning;
        std::optional<std::uint32_t> everyPixel;  // the colour of the whole picture, when it is one
    } cases[] = {
        {{"200", "230", "100"},
         "quorvix: brightness 200 and contrast 230 give no picture: every grey from black to white shows as white\n",
         0xFFFFFF},
        {{"0", "0", "100"},
         "quorvix: brightness 0 and contrast 0 give no picture: every grey from black to white shows as black\n",
         0x000000},
        {{"50", "500", "150"}, "", std::nullopt},
        {{"-50", "50", "0"}, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string png = dir + "/pic.png";
        // The adjustments must follow the mode directly, since they are known by position. "-50"
        // goes through as a brightness because a dash before a digit is positional.
        std::vector<std::string> args{"2"};
        args.insert(args.end(), c.adjustments.begin(), c.adjustments.end());
        // Long enough for mode 2 to draw every pixel (modes 3 to 5 leave half of row 0 undrawn).
        args.insert(args.end(), {"--sim", "--headless", "--unpaced", "--duration=2", "--snapshot=" + png});
        const ProgramResult run = runQuorvix(args, 30);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, c.warning);
        const Picture picture = loadPicture(png);
        // at() throws on an empty picture; without that, all_of over no pixels would be true and
        // pass for one colour.
        const std::uint32_t first = picture.pixels.at(0);
        const bool oneColour = std::all_of(picture.pixels.begin(), picture.pixels.end(),
                                           [first](std::uint32_t pixel) { return pixel == first; });
        // This checks both ways. For 200 and 230 every pixel must equal the first; for 50 and 500,
        // where no colour is given, at least one pixel must differ from it.
        EXPECT_EQ(oneColour, c.everyPixel.has_value()) << c.warning;
        if (c.everyPixel) {
            // The mask drops the top byte, so only the 24 colour bits are compared: 0xFFFFFFFF
            // becomes 0xFFFFFF.
            EXPECT_EQ(first & 0xFFFFFFu, *c.everyPixel);
        }
    }
}

// -q: no start-up lines and no report; errors and the end of the stream still print.
TEST(Quiet, LeavesOutTheStartUpLinesAndTheReportButNotTheErrors) {
    const ProgramResult loud = runQuorvix(withShortReplay({"0"}), 30);
    // The loud run shows that there are start-up lines and a report to leave out; without them the
    // quiet run would prove nothing.
    ASSERT_TRUE(loud.out.starts_with("Ok, Device found.\n\n\nFrameErrorRate =")) << loud.out;
    const ProgramResult quiet = runQuorvix(withShortReplay({"-q", "0"}), 30);
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.out, "End of stream.\n");
    EXPECT_EQ(quiet.err, "");
    // Without a mode the replay says which it takes, except when quiet.
    const ProgramResult fromFile = runQuorvix({"--quiet", "--replay=" + vectorsDir() + "/v-mode0.qvx", "--headless",
                                               "--unpaced", "--duration=0.1"}, 30);
    EXPECT_EQ(fromFile.out, "End of stream.\n");
    EXPECT_EQ(fromFile.err, "");
    // Nor the notice of a fallback to headless.
    const ProgramResult fallback = runQuorvix({"-q", "0", kShortReplay[0], "--unpaced", "--duration=0.1"}, 30,
                                              {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(fallback.exitStatus, 0);
    EXPECT_EQ(fallback.err, "");
    // The unplug value of 0.3 lies below the duration of 1, so the card goes before the run would
    // end by itself. The device error is expected on stdout, the explanation on stderr, and no
    // "End of stream." follows.
    const ProgramResult failed =
        runQuorvix({"-q", "0", "--sim=card,unplug=0.3", "--headless", "--unpaced", "--duration=1"}, 30);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.out, "Error: usb_reap_async(-4)\n");
    EXPECT_EQ(failed.err, "quorvix: the grabber has gone: it was unplugged, or it reset itself\n");
    // Mode 6's marks of its first fields are left out too.
    const std::vector<std::string> mode6 = {"6", "--replay=" + vectorsDir() + "/v-mode6.qvx", "--headless", "--unpaced",
                                            "--duration=0.2"};
    ASSERT_NE(runQuorvix(mode6, 30).out.find('*'), std::string::npos) << "the marks this checks for";
    std::vector<std::string> quietMode6 = mode6;
    quietMode6.insert(quietMode6.begin(), "-q");
    EXPECT_EQ(runQuorvix(quietMode6, 30).out, "End of stream.\n");
}

// A run that would leave a snapshot: the check refuses it before the device is touched.
ProgramResult runWithSnapshot(const std::string& path) {
    return runQuorvix({"0", "--replay=" + vectorsDir() + "/v-mode0.qvx", "--headless", "--unpaced",
                       "--duration=0.1", "--snapshot=" + path}, 30);
}

TEST(SnapshotCheck, RefusesAMissingFolderAFolderAndAnExtensionQtCannotWrite) {
    const std::string dir = scratchDir();
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // run. It serves as a parent that exists but is not a folder.
    std::ofstream(dir + "/file").put('x');
    // Only the last extension counts: pic.tiff.txt is refused for .txt. The image writer reasons
    // stop at the parenthesis, and the text after it is not compared.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir + "/missing/pic.png", "folder " + dir + "/missing does not exist"},
        {dir + "/file/pic.png", dir + "/file is not a folder"},
        {dir, "it is a folder"},
        {dir + "/pic.gif", "no image writer for .gif ("},
        {dir + "/pic.tiff.txt", "no image writer for .txt ("},
    };
    for (const auto& c : cases) {
        const ProgramResult run = runWithSnapshot(c.path);
        EXPECT_EQ(run.exitStatus, 2) << c.path;
        EXPECT_EQ(run.out, "") << c.path;
        EXPECT_TRUE(run.err.starts_with("quorvix: cannot write snapshot " + c.path + ": " + c.reason)) << run.err;
        // The reason is matched only as a prefix, so the count of newlines is what holds the
        // message to a single line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // A refused run must not leave even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "/pic.gif"));
}

// Runs quorvix with `args`; as root, as nobody instead, since root may write anywhere.
ProgramResult runUnprivileged(std::vector<std::string> args) {
    if (geteuid() != 0) return runQuorvix(args, 30);
    // These go in front of the quorvix arguments. The "--" ends setpriv's own options, so that
    // --headless and the rest reach quorvix. The supplementary groups are cleared because they
    // could still grant write access.
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", QUORVIX_EXE});
    return runProgram("/usr/bin/setpriv", args, 30);
}

TEST(SnapshotCheck, RefusesAFolderOrAFileThatIsNotWritable) {
    namespace fs = std::filesystem;
    const std::string dir = scratchDir();
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // A folder needs the execute bit for paths inside it to be looked up. Without it the run could
    // not tell whether pic.png exists, and the missing write permission would not be the only
    // obstacle.
    const fs::perms traverse = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::create_directory(dir + "/read-only");
    fs::permissions(dir + "/read-only", readOnly | traverse);
    fs::create_directory(dir + "/open");
    // Set explicitly because the umask limits what create_directory grants. With the folder open
    // to everyone, only the file's own permissions can cause the refusal.
    fs::permissions(dir + "/open", fs::perms::all);
    // The byte has to be written before the file is made read-only; its size is checked at the
    // end.
    std::ofstream(dir + "/open/kept.png").put('x');
    fs::permissions(dir + "/open/kept.png", readOnly);

    const struct {
        std::string path;
        std::string reason;
    } cases[] = {{dir + "/read-only/pic.png", "folder " + dir + "/read-only is not writable"},
                 {dir + "/open/kept.png", "the file is not writable"}};
    for (const auto& c : cases) {
        const ProgramResult run = runUnprivileged(
            {"0", "--sim", "--headless", "--unpaced", "--duration=0.1", "--snapshot=" + c.path});
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "quorvix: cannot write snapshot " + c.path + ": " + c.reason + "\n");
    }
    // Still one byte: the check must not truncate a file that it refuses.
    EXPECT_EQ(fs::file_size(dir + "/open/kept.png"), 1u);
}

TEST(SnapshotFormat, FollowsTheExtensionAndReadsBackAtThePictureSize) {
    const std::string dir = scratchDir();
    ASSERT_EQ(runWithSnapshot(dir + "/pic.png").exitStatus, 0);
    // This PNG is the reference for every format below, so its size is asserted before anything is
    // compared with it.
    const Picture png = loadPicture(dir + "/pic.png");
    ASSERT_EQ(png.width, 1888);
    ASSERT_EQ(png.height, 576);
    EXPECT_EQ(firstBytes(dir + "/pic.png", 4), "\x89PNG");

    // The length of magic sets how many bytes are read: 2 for "BM", 3 for the JPEG marker.
    // pic.JPEG shows that the case of the extension does not matter, and pic that a name without
    // one gives PNG.
    const struct {
        const char* name;
        std::string magic;
        bool lossless;
    } cases[] = {{"pic.bmp", "BM", true}, {"pic.ppm", "P6", true}, {"pic.jpg", "\xFF\xD8\xFF", false},
                 {"pic.JPEG", "\xFF\xD8\xFF", false}, {"pic", "\x89PNG", true}};
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name;
        const ProgramResult run = runWithSnapshot(path);
        EXPECT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
        EXPECT_EQ(firstBytes(path, c.magic.size()), c.magic) << c.name;
        const Picture back = loadPicture(path);
        EXPECT_EQ(back.width, png.width) << c.name;
        EXPECT_EQ(back.height, png.height) << c.name;
        if (c.lossless) {
            EXPECT_EQ(countDifferences(back, png), 0) << c.name;
        } else {
            // JPEG changes pixel values, so equality cannot be asked for; the picture must instead
            // stay above 30 dB against the PNG.
            EXPECT_GT(psnr(back, png), 30.0) << c.name;
        }
    }
}

}  // namespace
}  // namespace quorvix::test
