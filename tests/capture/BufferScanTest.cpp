/*
 * Feeds hand-built packet streams to TransferLoop::scan and checks the line index, packet count,
 * status values and error counts that come out. The fixture's sink notes what it is told for each
 * packet and compares the place it gets with the loop's own state at that moment. The loop keeps
 * its state from one scan to the next, so a stream may be split over several calls. A
 * parameterised test then covers how many valid packets may come before the first field start.
 */
#include <gtest/gtest.h>

#include "capture/TransferLoop.h"
#include "tests/support/CapturedConsole.h"
#include "tests/capture/FakeUsbLink.h"
#include "tests/capture/PacketBuffers.h"

namespace quorvix::test {
namespace {

// What the sink saw for one packet.
struct Seen {
    // 0 for the packet that starts a field, then one more for each valid packet after it; idle
    // packets do not move it.
    std::int32_t lineInField;
    std::int32_t packetCount;
    std::int32_t fieldNumber;
    bool operator==(const Seen&) const = default;
};

class BufferScan : public ::testing::Test {
protected:
    // Scans the stream and returns what the sink saw; the place it gets carries the status
    // values of the loop's latest status block.
    std::vector<Seen> scan(const PacketStream& stream) {
        std::vector<Seen> seen;
        loop.scan(stream.bytes(), [&](LinePacket, const PacketPlace& place) {
            // This refers to the loop's live state, so it has to be read inside the sink: after
            // the scan it would show the last packet's values only.
            const StreamState& now = loop.stream();
            seen.push_back({place.lineInField, now.packetCountNow(), now.status.fieldNumber});
            EXPECT_EQ(place.slot, now.status.fieldNumber % 512);  // field numbers here are not negative
            EXPECT_EQ(place.refBlank, now.status.refBlankNow());
            EXPECT_EQ(place.samplePosition, now.status.samplePosition);
            EXPECT_EQ(place.linePeriodOffset, now.status.linePeriodOffset);
        });
        return seen;
    }

    // The link and the console stand before the loop because it is built from them; members are
    // destroyed in reverse order, so the loop goes first.
    FakeUsbLink link;
    CapturedConsole out;
    TransferLoop loop{link, out.console(), out.console()};
};

TEST_F(BufferScan, IdleOnlyBufferCountsIdlePacketsAndNothingElse) {
    PacketStream stream;
    stream.add(kIdle, 1024);
    EXPECT_TRUE(scan(stream).empty());
    EXPECT_EQ(loop.counters().idlePackets, 1024u);
    EXPECT_EQ(loop.stream().place.lineInField, 0);
    EXPECT_EQ(loop.stream().packetCountNow(), 0);
    EXPECT_EQ(loop.counters().frameErrors, 0u);
}

TEST_F(BufferScan, FieldStartBitWithoutValidBitIsIdle) {
    PacketStream stream;
    // Had the status of either packet been taken over, field number 7 or 8 and the -5 would show
    // below instead of the initial zeros.
    stream.statusPacket(kFlagFieldStart, 7, -5, 600).statusPacket(kFlagFieldStart | 0xFC, 8, -5, 600);
    EXPECT_TRUE(scan(stream).empty());
    EXPECT_EQ(loop.counters().idlePackets, 2u);
    EXPECT_EQ(loop.counters().frameErrors, 0u);
    EXPECT_EQ(loop.stream().status.fieldNumber, 0);
    EXPECT_EQ(loop.stream().status.hsyncMin, 0);
    EXPECT_EQ(loop.stream().place.lineInField, 0);
}

TEST_F(BufferScan, SinkSeesCountersAndStatusOfEachPacket) {
    PacketStream stream;
    stream.add(kLine, 2).add(kIdle).fieldStart(41, -5, 600).add(kLine).add(kIdle, 3).add(kLine);
    const std::vector<Seen> expected = {{1, 1, 0}, {2, 2, 0}, {0, 3, 41}, {1, 4, 41}, {2, 5, 41}};
    EXPECT_EQ(scan(stream), expected);
    EXPECT_EQ(loop.counters().idlePackets, 4u);
    EXPECT_EQ(loop.stream().status.hsyncMin, -5);
    EXPECT_EQ(loop.stream().status.refBlankNow(), 600);
}

TEST_F(BufferScan, AlternatingFieldsOf312And313LinesHaveNoFrameErrors) {
    PacketStream stream;
    stream.add(kLine, 311);  // so that the first field start closes a field of 312
    // field(n) counts its start packet, so 312 and 313 leave the line index at 311 and 312, the
    // two values at which the next field start is no error.
    for (int i = 0; i < 6; ++i) stream.field(i % 2 ? 313 : 312);
    stream.fieldStart(0);
    scan(stream);
    EXPECT_EQ(loop.counters().frameErrors, 0u);
    EXPECT_EQ(loop.stream().packetCountNow(), static_cast<std::int32_t>(stream.packets()));
}

TEST_F(BufferScan, FieldOf311LinesIsAFrameError) {
    PacketStream stream;
    // Each start judges the field before it: the 311 lines pass, then the field of 312, the field
    // of 311 ends at index 310 and is the one error, and the final start closes the field of 313.
    stream.add(kLine, 311).field(312).field(311).field(313).fieldStart(0);
    scan(stream);
    EXPECT_EQ(loop.counters().frameErrors, 1u);
}

TEST_F(BufferScan, LineIndexGoesOnCountingWithoutFieldStarts) {
    PacketStream stream;
    stream.fieldStart(1).add(kLine, 700);
    const auto seen = scan(stream);
    EXPECT_EQ(seen.back().lineInField, 700);
    stream = PacketStream{};
    stream.fieldStart(2);
    scan(stream);
    EXPECT_EQ(loop.counters().frameErrors, 2u);  // the stream's first start, then a field of 701 lines
}

TEST_F(BufferScan, WithoutASinkThePacketsAreOnlyCounted) {
    PacketStream stream;
    stream.fieldStart(4).add(kLine, 5).add(kIdle, 5);
    loop.scan(stream.bytes(), {});
    EXPECT_EQ(loop.stream().packetCountNow(), 6);
    EXPECT_EQ(loop.stream().place.lineInField, 5);
    EXPECT_EQ(loop.stream().status.fieldNumber, 4);
    EXPECT_EQ(loop.counters().idlePackets, 5u);
}

struct FirstFieldCase {
    std::size_t validBefore;
    std::uint32_t frameErrors;
};

class FirstFieldStart : public ::testing::TestWithParam<FirstFieldCase> {};

TEST_P(FirstFieldStart, CountsAsFrameErrorUnless311Or312ValidPacketsCameBefore) {
    FakeUsbLink link;
    CapturedConsole out;
    TransferLoop loop(link, out.console(), out.console());
    PacketStream stream;
    // The idle packets in front must not count towards the field's length, or 310 lines would pass
    // as 315 and 311 would fail.
    stream.add(kIdle, 5).add(kLine, GetParam().validBefore).fieldStart(3);
    loop.scan(stream.bytes(), [](LinePacket, const PacketPlace&) { return true; });
    EXPECT_EQ(loop.counters().frameErrors, GetParam().frameErrors);
    EXPECT_EQ(loop.stream().place.lineInField, 0);
}

INSTANTIATE_TEST_SUITE_P(ValidPacketsBefore, FirstFieldStart,
                         ::testing::Values(FirstFieldCase{0, 1}, FirstFieldCase{310, 1}, FirstFieldCase{311, 0},
                                           FirstFieldCase{312, 0}, FirstFieldCase{313, 1}));

}  // namespace
}  // namespace quorvix::test
