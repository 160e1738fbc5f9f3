#pragma once
// The transfer loop on a fake link that lists one grabber: its console lines and the link's
// refusal captured, a report clock the test sets, and hooks that note each packet's marker
// (its byte 1) and write "[pump]" at every pump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/TransferLoop.h"
#include "tests/capture/FakeUsbLink.h"
#include "tests/support/CapturedConsole.h"

namespace quorvix::test {

inline std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A buffer whose one valid packet, the first, carries `marker`.
inline std::vector<std::uint8_t> oneLineBuffer(std::uint8_t marker) {
    std::vector<std::uint8_t> buffer(kTransferBytes, 0);
    buffer[0] = kFlagValid;
    buffer[1] = marker;
    return buffer;
}

class Loop : public ::testing::Test {
protected:
    Loop() { link.bus = {{FakeDevice{}}}; }

    // `count` full buffers, the i-th marked i.
    void queueBuffers(int count) {
        for (int i = 0; i < count; ++i) link.reaps.push_back({oneLineBuffer(static_cast<std::uint8_t>(i))});
    }
    LoopHooks hooks() {
        LoopHooks h;
        h.packetSink = [this](LinePacket packet, const PacketPlace&) { rendered.push_back(packet.scale()); };
        h.pump = [this] {
            out.console().write("[pump]\n");
            return false;
        };
        h.dfPAL = [] { return 0.0; };
        return h;
    }
    std::vector<std::string> callsFrom(const std::string& first) {
        auto at = std::find(link.calls.begin(), link.calls.end(), first);
        return {at, link.calls.end()};
    }

    FakeUsbLink link;
    CapturedConsole out;
    CapturedConsole errors;
    std::int64_t nowNs = 0;
    TransferLoop loop{link, out.console(), errors.console(), ReportClock{[this] { return nowNs; }, 1'000'000'000}};
    std::vector<std::uint8_t> rendered;  // the marker of each rendered packet
};

}  // namespace quorvix::test
