/*
 * Prints the usage, help and version texts to the console the caller passes in. The help begins
 * with the usage text, so a change to the mode table reaches both. Nearly all of it is typed here;
 * the virtual grabber's part, the limits of the picture settings and the version come from
 * elsewhere. Nothing is kept between calls, and the order of the writes is the order on the
 * screen.
 */
#include "app/UsageText.h"

#include "app/PictureControls.h"
#include "sim/SimOptions.h"

namespace quorvix {

void writeUsage(Console& console) {
    // One entry is one write, so the commas matter: without one, two neighbouring literals
    // silently become a single write. The ranges here are typed text, while writeHelp() reads its
    // limits from settingRange(), so the two are kept in step by hand.
    static constexpr const char* kWrites[] = {
        "\n",
        "- Usage\n",
        "  Quorvix.exe <Mode> [<Brightness> <Contrast> <Color>]\n",
        "\n",
        "- Arguments\n",
        "  <Mode>       : 0: 2.56s / 1880 x 576\n",
        "                 1: 1.28s /  940 x 576\n",
        "                 2: 0.64s /  940 x 576  LowColorRes\n",
        "                 3: 0.32s /  940 x 576  XY-HalfRes & LowColorRes\n",
        "                 4: 0.32s /  480 x 576  XY-HalfRes\n",
        "                 5: 0.16s /  480 x 576  XY-HalfRes & LowColorRes\n",
        "                 6: 0.04s /  480 x 576  XY-HalfRes & LowColorRes & KindOfDeinterlacing\n",
        "  <Brightness> : percentage; -50...+50; default 0\n",
        "  <Contrast>   : percentage; 50...500; default 230\n",
        "  <Color>      : percentage; 0...150; default 100\n",
        "\n",
        "(STRG-C copies image to clipboard)\n",
        "\n",
    };
    // Each entry is locked and flushed by itself, so another thread's text on the same console can
    // land between two lines.
    for (const char* text : kWrites) console.write(text);
}

// Comes to 26 writes: the 18 of the usage text, five fixed blocks and three formatted setting
// lines.
void writeHelp(Console& console) {
    writeUsage(console);
    // No commas here: the literals are joined into one string, which goes out under a single lock
    // and flush.
    console.write(
        "  -h, --help                    this text\n"
        "  --version                     print the version\n"
        "  -q, --quiet                   no report and no start-up lines; errors and warnings still print\n"
        "  --replay=FILE                 serve a recorded stream file (.qvx) instead of the USB device;\n"
        "                                without a mode, in the mode it was recorded in\n"
        "  --record=FILE                 write the stream as received (header, then every buffer) to FILE\n"
        "                                (- for standard output)\n"
        "  -y, --overwrite               replace an existing recording or video (else the run is refused)\n"
        "  --unpaced                     replay or simulate as fast as the host reads, not in real time\n"
        "  --loop                        with --replay: start the replay again at its end (a recording\n"
        "                                and a video go on); Esc or --duration ends the run\n"
        "  --duration=SECONDS            end the run after this much stream time (16 buffers a second),\n"
        "                                on the grabber too\n"
        "  --list-devices                list the grabbers plugged in, one a line: BUS:ADDRESS  port PATH\n"
        "                                VVVV:PPPP; status 1 when there is none\n"
        "  --device=BUS:ADDRESS          use the grabber at this bus and address (as --list-devices shows)\n"
        "  --wait                        wait for a grabber to be plugged in instead of failing, and\n"
        "                                for it to come back when it goes during the run (the run goes\n"
        "                                on); Ctrl-C ends the wait\n"
        "  --headless                    no window\n"
        "  --snapshot=FILE               when the run ends, save the picture in the format of FILE's\n"
        "                                extension (png, bmp, ppm, jpg, ...; png without one)\n"
        "  --snapshot-shape=SHAPE        how --snapshot and key S write the picture: exact (the default:\n"
        "                                at the mode's size, its pixels' shape in the file) or 4:3\n"
        "                                (768 x 576, smoothly scaled, for viewers that ignore that shape)\n"
        "  --video=FILE                  write the presented pictures as a video, 25 frames a second of\n"
        "                                stream time: .mkv (FFV1, lossless; the default), .mp4 (H.264)\n"
        "                                or .y4m (YUV4MPEG2; also any named pipe, and - for standard\n"
        "                                output); with data on standard output, messages go to\n"
        "                                standard error\n"
        "  --camera[=NAME]               publish the presented picture as a PipeWire camera named NAME\n"
        "                                (default \"Quorvix PAL grabber\") for OBS, browsers and\n"
        "                                GStreamer: 25 frames a second, BGRx, RGBx or YUY2\n"
        "  --deterministic               mode 6 and --adaptive without worker threads: the same picture\n"
        "                                on every run\n"
        "  --adaptive                    with mode 6 or mode 3 (the device set up as for that mode): a live\n"
        "                                picture at 25 frames a second that builds up where the scene is\n"
        "                                still and takes the newest fields where it moves; 472 x 576 with\n"
        "                                mode 6 (pixel aspect 64:39), 944 x 576 with mode 3 (32:39); window\n"
        "                                title [Mode M : W x 576; 0.04 s adaptive]\n"
        "  --aspect                      show the picture at its true 4:3 shape, smoothly scaled and\n"
        "                                letterboxed, in a window fitted to the screen (key A toggles)\n");
    // Goes straight on from the options above, which is why they end without an empty line; the
    // next heading brings its own.
    console.write(simHelpText());
    console.write(
        "\n"
        "- Keys in the window (letters in either case)\n"
        "  Ctrl-C       copy the picture to the clipboard\n"
        "  Esc, Q       end the run (closing the window does too)\n"
        "  Left, Right  mode 6: view 2, view 8\n"
        "  A            the picture at its true shape, or as the mode shows it (stretched in a larger\n"
        "               window, its top left part in a smaller one)\n"
        "  F            full screen on and off\n"
        "  S            save the picture now as quorvix-YYYYMMDD-HHMMSS.png in the current folder\n"
        "  I            status line on and off: mode, view, dfPAL, frame errors, no signal, and the\n"
        "               picture settings\n");
    // The step and limits are read from settingRange() at run time, so a change there shows here
    // without touching the text. The keys are given as four characters, such as "1, 2": after two
    // spaces, those four and nine more spaces put the description at column 16, level with the
    // other keys. A longer text would push it out of line.
    const auto settingKeys = [&console](const char* keys, const char* name, PictureSetting setting) {
        const SettingRange range = settingRange(setting);
        console.print("  %s         %s down, up by %d (%d to %d)\n", keys, name, range.step, range.lowest, range.highest);
    };
    settingKeys("1, 2", "brightness", PictureSetting::Brightness);
    settingKeys("3, 4", "contrast", PictureSetting::Contrast);
    settingKeys("5, 6", "colour", PictureSetting::Color);
    // The first two lines finish the sentence begun by the three setting lines, so they must stay
    // right behind them. Space has an effect only where WindowPump was given a replay to pause;
    // otherwise its takeRequests() drops the toggle.
    console.write(
        "               the lines drawn from then on take them; the end of the run prints the\n"
        "               command line that starts a run with them\n"
        "  Space        pause and resume a replay at its pace (nothing in any other run)\n");
    // This only describes the status and does not work it out, so a change to the codes has to be
    // made here too. SIGINT (2) gives 130, SIGTERM (15) 143 and SIGHUP (1) 129. By the last line,
    // a run with a failed read that is also interrupted ends with 130, not 1.
    console.write(
        "\n"
        "- Exit status\n"
        "  0      the run was ended by the user (Esc, Q, window close), by --duration or by the end of\n"
        "         a replay\n"
        "  1      capture failed: no grabber, cannot open it, a failed or short read, a stalled or\n"
        "         unplugged device\n"
        "  2      bad usage, or a file that cannot be read or written\n"
        "  128+N  ended by signal N: SIGINT (Ctrl-C in the terminal), SIGTERM and SIGHUP end the run\n"
        "         as Esc does (recording closed on a whole buffer, snapshot written); after a second\n"
        "         one the files still close, but within 3 s, then the program ends at once\n"
        "  When several apply, the first of 128+N, 1, 2, 0.\n");
}

// QUORVIX_VERSION has to be a string literal: the compiler joins it to its neighbours, so nothing
// is formatted at run time.
void writeVersion(Console& console) { console.write("quorvix " QUORVIX_VERSION "\n"); }

}  // namespace quorvix
