#pragma once
// Shared pieces of the mode 6 tests: a decoder whose line store holds made-up lines, a
// console whose output can be read back, and a picture sink that counts the presents.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/Console.h"
#include "decode/DeviceStatus.h"
#include "decode/LineDecoder.h"
#include "base/PictureSink.h"
#include "render/LiveStreamValues.h"
#include "render/Mode6Planes.h"
#include "tests/support/CapturedConsole.h"

namespace quorvix::test {

class PresentCount final : public PictureSink {
public:
    void begin(const Picture&) override {}
    void present(const Presented& presented) override {
        ++presents;
        frames += presented.frame ? 1 : 0;
    }
    bool finish(const Picture*, std::uint64_t) override { return true; }

    int presents = 0;
    int frames = 0;
};

// A line record as decodeLinePacket would leave it, with samples from a fixed pseudo-random
// sequence of `seed`: a burst, a sampling position 0..31 per field, bright video.
LineRecord madeUpLine(std::int32_t slot, std::int32_t line, std::uint32_t seed, bool fourBit = true);

struct StoredFields {
    StoredFields(std::int32_t secondSetOffset = 0)
        : decoderOwner(LineDecoder::create(secondSetOffset)), decoder(*decoderOwner) {
        status.refBlank.store(600);
        packetCount.store(100000);
    }
    // Fills lines 0..319 of slots first..last with made-up lines.
    void fill(std::int32_t first, std::int32_t last, std::uint32_t seed = 1);
    // The stream values as mode 6 reads them, live.
    LiveStreamValues live() const { return {status.refBlank, packetCount}; }

    DeviceStatus status;
    std::atomic<std::int32_t> packetCount{0};
    std::unique_ptr<LineDecoder> decoderOwner;
    LineDecoder& decoder;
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
