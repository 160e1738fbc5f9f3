// The real line decoder on the virtual grabber's packets: the phase tracker must lock to
// the model's burst, find its V-switch, store the burst-middle phase and read eps as dfPAL.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "capture/StreamState.h"
#include "decode/LineDecoder.h"
#include "sim/LineTiming.h"
#include "tests/sim/SimStream.h"

namespace quorvix {
namespace {

struct TrackerCase {
    double eps;
    double dfPAL;          // what the tracker settles at
    int phaseTolerance;    // stored burstPhase against round(Phi(u_n + 246) + 32768)
};

class TrackerAgainstModel : public ::testing::TestWithParam<TrackerCase> {};

// Phi(u_n + 246) + 32768, from the source's timebase alone (no device code).
double expectedStoredPhase(std::int64_t n, double gridError, double eps) {
    const double perLine = 4433618.75 * 65536.0 / 15625.0;  // 283.7516 cycles a line
    const double atSync = std::fmod(static_cast<double>(n) * perLine, 65536.0);
    const double k = 4433618.75 * 0.0018204444444444442 * (1.0 + eps * 1e-6);
    return std::fmod(atSync + k * (gridError + 246.0) + 32768.0, 65536.0);
}

TEST_P(TrackerAgainstModel, LocksToTheModel) {
    const TrackerCase c = GetParam();
    SimOptions options;
    options.eps = c.eps;
    std::string error;
    VirtualDevice device(options, *loadScene("card", error));
    ASSERT_TRUE(test::startStream(device, 0));

    StreamState stream;  // kept as the transfer loop keeps it
    auto decoder = LineDecoder::create(0);
    LineTiming timing(c.eps, 0);  // the same start as the device: line 0 of field 0
    const test::Slots slots = test::readSlots(device, 16384 / 4);  // 0.25 s: 12 fields
    int checked = 0;
    for (const auto& bytes : slots.packets) {
        const LinePacket packet{std::span<const std::uint8_t, kPacketBytes>(bytes)};
        ++stream.place.lineInField;
        if (packet.flags() & kFlagFieldStart) stream.startField(packet, 0);
        const PacketPlace& place = stream.place;
        decodeLinePacket(*decoder, packet, place);
        const std::int64_t n = timing.line();
        const int lineInField = place.lineInField;
        if (n >= 1875 && lineInField > 7) {  // once the loop filter has settled (3 frames), and not the first burst of a field
            const LineRecord& record = decoder->store.at(place.slot, lineInField);
            EXPECT_EQ(record.vSwitch, (n & 1) == 1 ? 1 : 0) << "line " << n;
            const double expected = expectedStoredPhase(n, timing.gridError(), c.eps);
            // The stored phase is whole units: compare it with the nearest whole unit.
            const double diff = std::remainder(static_cast<std::uint16_t>(record.burstPhase) - std::floor(expected + 0.5), 65536.0);
            EXPECT_LE(std::abs(diff), c.phaseTolerance) << "line " << n;
            ++checked;
        }
        timing.advance();
    }
    EXPECT_GT(checked, 1500);
    EXPECT_NEAR(decoder->dfPAL(), c.dfPAL, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Timebase, TrackerAgainstModel,
                         ::testing::Values(TrackerCase{0, 0.02, 2}, TrackerCase{7, 7.02, 2}, TrackerCase{-30, -29.98, 2},
                                           TrackerCase{250, 249.98, 4}, TrackerCase{-400, -400.13, 4}));

}  // namespace
}  // namespace quorvix
