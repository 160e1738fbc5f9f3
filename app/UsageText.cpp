#include "app/UsageText.h"

#include "sim/SimOptions.h"

namespace quorvix {

void writeUsage(Console& console) {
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
    for (const char* text : kWrites) console.write(text);
}

void writeHelp(Console& console) {
    writeUsage(console);
    console.write(
        "  --help                        this text\n"
        "  --replay=FILE                 serve a recorded stream file (.qvx) instead of the USB device\n"
        "  --record=FILE                 write the stream as received (header, then every buffer) to FILE\n"
        "  --unpaced                     replay or simulate as fast as the host reads, not in real time\n"
        "  --duration=SECONDS            end the run after this much stream time (16 buffers a second)\n"
        "  --headless                    no window\n"
        "  --snapshot=FILE.png           when the run ends, save the picture as PNG\n"
        "  --deterministic               mode 6 without worker threads: the same picture on every run\n");
    console.write(simHelpText());
}

}  // namespace quorvix
