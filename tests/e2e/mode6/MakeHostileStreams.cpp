// make-hostile-streams IN.qvx OUTDIR: writes copies of a recorded stream whose fieldNumber jumps,
// the streams that made mode 6's main thread store lines into records its workers were still
// reading. Each copy is named after its row below; only the field numbers of the status blocks
// change, every other byte stays as recorded.
//
//   back6      from the 31st field start on, every fieldNumber lowered by 6
//   back2      the same, lowered by 2 (the field start lands on the last field the jobs read)
//   back6x4    lowered by 6 more at the 31st, 61st, 91st and 121st field starts
//   ahead200   from the 31st field start on, raised by 200
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/StreamFile.h"
#include "capture/Transfer.h"
#include "decode/DeviceStatus.h"

namespace {

using quorvix::DeviceStatus;
using quorvix::kPacketBytes;

struct Jump {
    int fieldStart;      // counted from 1
    std::int32_t delta;  // added to this and every later fieldNumber
};

struct HostileStream {
    const char* name;
    std::vector<Jump> jumps;
};

const std::vector<HostileStream> kStreams = {
    {"back6", {{31, -6}}},
    {"back2", {{31, -2}}},
    {"back6x4", {{31, -6}, {61, -6}, {91, -6}, {121, -6}}},
    {"ahead200", {{31, 200}}},
};

std::vector<std::uint8_t> withJumps(std::vector<std::uint8_t> stream, const std::vector<Jump>& jumps) {
    int fieldStarts = 0;
    std::int32_t delta = 0;
    for (std::size_t at = quorvix::kStreamHeaderBytes; at + kPacketBytes <= stream.size(); at += kPacketBytes) {
        const std::span<std::uint8_t, kPacketBytes> packet(stream.data() + at, kPacketBytes);
        if ((packet[0] & quorvix::kFlagValid) == 0 || (packet[0] & quorvix::kFlagFieldStart) == 0) continue;
        ++fieldStarts;
        for (const Jump& jump : jumps) {
            if (jump.fieldStart == fieldStarts) delta += jump.delta;
        }
        if (delta == 0) continue;
        DeviceStatus status;
        status.update(quorvix::LinePacket{packet});
        status.fieldNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(status.fieldNumber) +
                                                       static_cast<std::uint32_t>(delta));
        quorvix::writeStatusBlock(status, packet);
    }
    return stream;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-hostile-streams IN.qvx OUTDIR\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> stream;
    if (in) stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string error;
    if (!in || !quorvix::checkStreamHeader(stream, stream.size(), error)) {
        std::fprintf(stderr, "make-hostile-streams: %s %s\n", argv[1], error.empty() ? "cannot be read" : error.c_str());
        return 2;
    }
    for (const HostileStream& hostile : kStreams) {
        const std::string path = std::string(argv[2]) + "/" + hostile.name + ".qvx";
        const std::vector<std::uint8_t> out = withJumps(stream, hostile.jumps);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "make-hostile-streams: cannot write %s\n", path.c_str());
            return 2;
        }
    }
    return 0;
}
