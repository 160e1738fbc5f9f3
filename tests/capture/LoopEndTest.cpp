// How a run of the transfer loop ends, one case a row: what ends it, what it returns, the
// reaps and requeues it made, and its last console line; and, with --wait's hook, how it goes
// on after the grabber has gone. Whatever ends it, the loop releases every read (cancel and
// wait) before that read's buffer goes. This program replaces the array allocation functions
// so that it sees each receive buffer being freed and can ask the fake link, at that moment,
// whether the buffer's read is still queued.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture/TransferLoop.h"
#include "tests/capture/LoopFixture.h"

namespace {

quorvix::test::FakeUsbLink* watchedLink = nullptr;
int buffersFreed = 0;
int buffersFreedWhileQueued = 0;

// A buffer of a read the link knows. Reads whose buffers were freed before keep their
// pointer, which a later buffer may have again: each read with it must be released.
void noteFree(void* pointer) {
    if (!watchedLink || !pointer) return;
    bool ours = false;
    bool released = true;
    for (const auto& read : watchedLink->readSlots) {
        if (read.buffer.data() != pointer) continue;
        ours = true;
        released = released && !read.queued && read.freed;
    }
    buffersFreed += ours;
    buffersFreedWhileQueued += ours && !released;
}

}  // namespace

void* operator new[](std::size_t size) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete[](void* p) noexcept {
    noteFree(p);
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    noteFree(p);
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    noteFree(p);
    std::free(p);
}

namespace quorvix::test {
namespace {

struct EndCase {
    const char* name;
    // What ends the run: the link serves `buffers` full ones (marked 0, 1, ...), then every
    // reap returns `lastReap` (none: they time out); a hook answers "end" at its n-th call
    // (0: never).
    int buffers = 10;
    std::optional<int> lastReap = std::nullopt;
    int pumpQuitsAt = 0;
    int stopAt = 0;  // stopRequested, asked before each reap
    std::optional<std::uint64_t> bufferLimit = std::nullopt;
    int recordRefusesAt = 0;  // recordBuffer
    // How it ends.
    LoopEnd end = LoopEnd::ReadFailed;
    std::size_t reaps = 0;
    std::size_t requeued = 0;   // reads queued again after their scan, each followed by a pump
    std::uint64_t counted = 0;  // buffersReaped
    std::size_t scanned = 0;    // packets the sink got, in order
    std::size_t reports = 0;
    std::string message = "";  // the console's text after the last pump, or after the start line
    std::string plain = "";    // what the errors console got: the plain line after a terse error
};

const EndCase kEnds[] = {
    {.name = "QuitFromThePump", .pumpQuitsAt = 3, .end = LoopEnd::Quit,
     .reaps = 3, .requeued = 3, .counted = 2, .scanned = 3, .reports = 1},
    {.name = "StopRequested", .stopAt = 4, .end = LoopEnd::Stopped,
     .reaps = 3, .requeued = 3, .counted = 3, .scanned = 3, .reports = 1},
    {.name = "EndOfStream", .buffers = 3, .lastReap = kEndOfStream, .end = LoopEnd::EndOfStream,
     .reaps = 4, .requeued = 3, .counted = 3, .scanned = 3, .reports = 1, .message = "End of stream.\n"},
    // The 17th buffer's report is printed, then the stream ends.
    {.name = "DurationReached", .buffers = 40, .bufferLimit = 17, .end = LoopEnd::DurationReached,
     .reaps = 17, .requeued = 17, .counted = 17, .scanned = 17, .reports = 2, .message = "End of stream.\n"},
    {.name = "TimeOut", .buffers = 2, .end = LoopEnd::ReadFailed,
     .reaps = 3, .requeued = 2, .counted = 2, .scanned = 2, .reports = 1, .message = "Error: usb_reap_async(-7)\n",
     .plain = "quorvix: the grabber sent nothing for 260 ms: it stopped streaming\n"},
    {.name = "DeviceGone", .buffers = 2, .lastReap = kUsbErrorNoDevice, .end = LoopEnd::ReadFailed,
     .reaps = 3, .requeued = 2, .counted = 2, .scanned = 2, .reports = 1, .message = "Error: usb_reap_async(-4)\n",
     .plain = "quorvix: the grabber has gone: it was unplugged, or it reset itself\n"},
    // A short read is not queued again.
    {.name = "ShortRead", .buffers = 2, .lastReap = 1000, .end = LoopEnd::ReadFailed,
     .reaps = 3, .requeued = 2, .counted = 2, .scanned = 2, .reports = 1, .message = "Error: usb_reap_async(1000)\n",
     .plain = "quorvix: the grabber sent a short buffer: 1000 of 65536 bytes\n"},
    // The recording says why itself; the loop prints nothing more.
    {.name = "RecordWriteFails", .recordRefusesAt = 1, .end = LoopEnd::RecordFailed,
     .reaps = 1, .requeued = 0, .counted = 0, .scanned = 0, .reports = 0},
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class LoopEnds : public Loop, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LoopEnds, ReturnsWhyAfterReleasingEveryRead) {
    const EndCase& c = GetParam();
    queueBuffers(c.buffers);
    if (c.lastReap) link.reaps.push_back({{}, *c.lastReap});
    LoopHooks h = hooks();
    h.pump = [this, &c, pumps = 0]() mutable {
        out.console().write("[pump]\n");
        return ++pumps == c.pumpQuitsAt;
    };
    h.stopRequested = [&c, asked = 0]() mutable { return ++asked == c.stopAt; };
    h.recordBuffer = [&c, buffers = 0](std::span<const std::uint8_t>) mutable { return ++buffers != c.recordRefusesAt; };
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    watchedLink = &link;
    buffersFreed = buffersFreedWhileQueued = 0;

    EXPECT_EQ(loop.run(h, c.bufferLimit), c.end);
    // Every read was released, and then its buffer freed, before run returned.
    EXPECT_EQ(buffersFreed, 4);
    EXPECT_EQ(buffersFreedWhileQueued, 0);
    watchedLink = nullptr;
    const std::vector<std::string> frees = {"free 0", "free 1", "free 2", "free 3"};
    EXPECT_EQ(std::vector<std::string>(link.calls.end() - 4, link.calls.end()), frees) << "the link's last calls";
    EXPECT_EQ(link.count("free"), 4u);

    EXPECT_EQ(link.count("reap"), c.reaps);
    EXPECT_EQ(link.count("submit"), kSlotCount + c.requeued);
    EXPECT_EQ(loop.counters().buffersReaped, c.counted);
    ASSERT_EQ(rendered.size(), c.scanned);
    for (std::size_t i = 0; i < rendered.size(); ++i) EXPECT_EQ(rendered[i], i);

    const std::string text = out.text();
    const std::string start = "Ok, Device found.\n\n";
    ASSERT_TRUE(text.starts_with(start)) << text;
    EXPECT_EQ(occurrences(text, "[pump]"), c.requeued);
    EXPECT_EQ(occurrences(text, "\nFrameErrorRate"), c.reports);
    const auto lastPump = text.rfind("[pump]\n");
    EXPECT_EQ(lastPump == std::string::npos ? text.substr(start.size()) : text.substr(lastPump + 7), c.message);
    // The loop's end lines appear nowhere else.
    for (const char* line : {"Error: ", "End of stream."}) EXPECT_EQ(occurrences(text, line), occurrences(c.message, line)) << line;
    EXPECT_EQ(errors.text(), c.plain);
}

INSTANTIATE_TEST_SUITE_P(Ends, LoopEnds, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The grabber goes after 10 buffers (a reap finds no device) and --wait's hook waits for it;
// what the link does at each wait, and how the run goes on.
struct ReturnCase {
    const char* name;
    // At each wait in turn: whether it ends with the grabber back (false: a signal ended it),
    // whether the grabber then opens, and how many of its first submits find it gone again.
    struct Wait {
        bool back = true;
        bool opens = true;
        int goneSubmits = 0;
    };
    std::vector<Wait> waits;
    int lastReap = kUsbErrorNoDevice;  // the 11th reap's result
    // How it goes on.
    LoopEnd end = LoopEnd::EndOfStream;
    std::vector<bool> waitedAgain;  // the hook's `again`, call by call
    std::size_t opens = 0;          // after the start's
    std::size_t closes = 0;
    std::size_t scanned = 20;  // buffers scanned, in order: 10 before the gap, 10 after
    std::string plain = "";    // the failed read's plain line (a grabber waited for has none)
};

const ReturnCase kReturns[] = {
    {.name = "BackAtOnce", .waits = {{}}, .waitedAgain = {false}, .opens = 1, .closes = 1},
    // Its node not ready yet: open fails, and the hook is asked again.
    {.name = "OpensAtTheSecondLook", .waits = {{.opens = false}, {}}, .waitedAgain = {false, true}, .opens = 2,
     .closes = 1},
    // Gone again before its reads are queued: they are released and it is let go of again.
    {.name = "GoneAgainWhileQueueing", .waits = {{.goneSubmits = 1}, {}}, .waitedAgain = {false, true}, .opens = 2,
     .closes = 2},
    {.name = "WaitEndedBySignal", .waits = {{.back = false}}, .end = LoopEnd::Stopped, .waitedAgain = {false},
     .opens = 0, .closes = 1, .scanned = 10},
    // Only a grabber that has gone is waited for: a stalled one ends the run.
    {.name = "StallIsNotWaitedFor", .waits = {}, .lastReap = kUsbErrorTimeout, .end = LoopEnd::ReadFailed,
     .waitedAgain = {}, .scanned = 10, .plain = "quorvix: the grabber sent nothing for 260 ms: it stopped streaming\n"},
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class LoopReturns : public Loop, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(LoopReturns, GoesOnWithTheSameStreamOnceEveryOldReadIsReleased) {
    const ReturnCase& c = GetParam();
    queueBuffers(10);
    link.reaps.push_back({{}, c.lastReap});
    for (int i = 10; i < 20; ++i) link.reaps.push_back({oneLineBuffer(static_cast<std::uint8_t>(i))});
    link.reaps.push_back({{}, kEndOfStream});
    LoopHooks h = hooks();
    std::vector<bool> waitedAgain;
    h.waitForDevice = [&](bool again) {
        const ReturnCase::Wait& wait = c.waits.at(waitedAgain.size());
        waitedAgain.push_back(again);
        link.bus[0][0].opens = wait.opens;
        link.goneSubmits = wait.goneSubmits;
        return wait.back;
    };
    ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    watchedLink = &link;
    buffersFreed = buffersFreedWhileQueued = 0;

    EXPECT_EQ(loop.run(h), c.end);
    watchedLink = nullptr;
    EXPECT_EQ(waitedAgain, c.waitedAgain);
    EXPECT_EQ(link.count("open"), 1 + c.opens);
    EXPECT_EQ(link.count("close"), c.closes);
    // Each batch of four reads is released, buffers and all, before the device is let go of
    // and before the next batch is set up.
    const std::size_t batches = link.count("setup") / kSlotCount;
    EXPECT_EQ(link.count("free"), kSlotCount * batches);
    EXPECT_EQ(buffersFreed, static_cast<int>(kSlotCount * batches));
    EXPECT_EQ(buffersFreedWhileQueued, 0);
    std::size_t setups = 0;
    std::size_t frees = 0;
    for (const std::string& call : link.calls) {
        if (call.starts_with("close")) {
            EXPECT_EQ(frees, setups) << "let go of with reads not freed";
        }
        if (call.starts_with("setup") && setups++ % kSlotCount == 0) {
            EXPECT_EQ(frees, setups - 1) << "set up before the reads before were freed";
        }
        frees += call.starts_with("free");
    }

    // One stream across the gap: the packets in order, the buffers counted as they came.
    ASSERT_EQ(rendered.size(), c.scanned);
    for (std::size_t i = 0; i < rendered.size(); ++i) EXPECT_EQ(rendered[i], i);
    EXPECT_EQ(loop.counters().buffersReaped, c.scanned);
    EXPECT_EQ(loop.stream().scannedSlots, c.scanned * (kTransferBytes / kPacketBytes));
    const std::string text = out.text();
    EXPECT_EQ(occurrences(text, "Error: usb_reap_async(" + std::to_string(c.lastReap) + ")\n"), 1u);
    EXPECT_EQ(occurrences(text, "Ok, Device found.\n\n"), 1 + (c.end == LoopEnd::EndOfStream ? 1u : 0u));
    EXPECT_EQ(errors.text(), c.plain);
}

INSTANTIATE_TEST_SUITE_P(Returns, LoopReturns, ::testing::ValuesIn(kReturns),
                         [](const ::testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

TEST(ShutdownWithoutRun, LoopThatNeverRanStillReleasesItsReads) {
    FakeUsbLink link;
    link.bus = {{FakeDevice{}}};
    CapturedConsole out;
    buffersFreed = buffersFreedWhileQueued = 0;
    {
        TransferLoop loop(link, out.console(), out.console());
        watchedLink = &link;
        ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
    }
    watchedLink = nullptr;
    EXPECT_EQ(buffersFreed, 4);
    EXPECT_EQ(buffersFreedWhileQueued, 0);
}

}  // namespace
}  // namespace quorvix::test
