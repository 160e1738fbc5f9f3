#pragma once
// Shared pieces of the mode 6 tests: a decoder whose line store holds made-up lines, a
// console whose output can be read back, and a display backend with settable arrow keys.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/Console.h"
#include "decode/DeviceStatus.h"
#include "decode/LineDecoder.h"
#include "display/DisplayBackend.h"
#include "display/ImageWindow.h"
#include "render/LiveStreamValues.h"
#include "render/Mode6Planes.h"
#include "tests/support/CapturedConsole.h"

namespace quorvix::test {

class KeyBackend final : public DisplayBackend {
public:
    void open(ImageWindow&, const std::string&, std::int32_t, std::int32_t) override {}
    bool present(const ImageWindow&) override {
        ++presents;
        return true;
    }
    bool pump() override { return false; }
    bool queryKey(ArrowKey key) override { return key == ArrowKey::Left ? left : right; }

    bool left = false;
    bool right = false;
    int presents = 0;
};

// A line record as decodeLinePacket would leave it, with samples from a fixed pseudo-random
// sequence of `seed`: a burst, a sampling position 0..31 per field, bright video.
LineRecord madeUpLine(std::int32_t slot, std::int32_t line, std::uint32_t seed, bool fourBit = true);

struct StoredFields {
    StoredFields(std::int32_t secondSetOffset = 0) : decoder(secondSetOffset) {
        buildSineTable(decoder.sine);
        decoder.store.allocate();
        status.refBlank.store(600);
        packetCount.store(100000);
    }
    // Fills lines 0..319 of slots first..last with made-up lines.
    void fill(std::int32_t first, std::int32_t last, std::uint32_t seed = 1);
    // The stream values as mode 6 reads them, live.
    LiveStreamValues live() const { return {status.refBlank, packetCount}; }

    DeviceStatus status;
    std::atomic<std::int32_t> packetCount{0};
    LineDecoder decoder;
};

// Cell-by-cell equality of two planes of the same kind.
template <class Cell>
bool samePlane(const Plane<Cell>& a, const Plane<Cell>& b) {
    if (a.size() != b.size()) return false;
    for (std::int32_t i = 0; i < a.size(); ++i) {
        if (a.load(i) != b.load(i)) return false;
    }
    return true;
}

inline bool samePlanes(const Mode6Planes& a, const Mode6Planes& b) {
    return samePlane(a.quadRgb, b.quadRgb) && samePlane(a.quadLuma, b.quadLuma) &&
           samePlane(a.lumaChange, b.lumaChange) && samePlane(a.pairRgb, b.pairRgb) &&
           samePlane(a.fullFramePlane, b.fullFramePlane);
}

// Rows of a plane that hold at least one non-zero cell.
template <class Cell>
std::vector<std::int32_t> writtenRows(const Plane<Cell>& plane) {
    std::vector<std::int32_t> rows;
    for (std::int32_t y = 0; y * kPlaneWidth < plane.size(); ++y) {
        for (std::int32_t x = 0; x < kPlaneWidth; ++x) {
            if (plane.load(x + kPlaneWidth * y) != 0) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

}  // namespace quorvix::test
