// The shutdown must release every read (cancel and wait) before its buffer goes. This program
// replaces the array allocation functions so that it sees each receive buffer being freed and
// can ask the fake link, at that moment, whether the buffer's read is still queued.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "capture/TransferLoop.h"
#include "tests/support/CapturedConsole.h"
#include "tests/capture/FakeUsbLink.h"

namespace {

// Null outside the watched part of a test, which turns noteFree into a no-op for other array
// frees.
quorvix::test::FakeUsbLink* watchedLink = nullptr;
int buffersFreed = 0;
int buffersFreedWhileQueued = 0;

// Finds the read by the address of the buffer last submitted for it, so a receive buffer is
// recognised only if it came from new[] and was submitted from its first byte. Vectors using the
// standard allocator call plain operator new and don't pass through here.
void noteFree(void* pointer) {
    if (!watchedLink || !pointer) return;
    for (const auto& read : watchedLink->readSlots) {
        if (read.buffer.data() != pointer) continue;
        ++buffersFreed;
        // A read that was reaped but never given to freeAsync counts too, since its context still
        // exists.
        if (read.queued || !read.freed) ++buffersFreedWhileQueued;
    }
}

}  // namespace

// malloc(0) may return null, which new[] must not do on success, so an empty request asks for one
// byte.
void* operator new[](std::size_t size) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete[](void* p) noexcept {
    noteFree(p);
    std::free(p);
}
// The sized and nothrow forms are replaced as well, so that no array free bypasses noteFree and
// memory from malloc goes back through free.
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
    int reapResult;  // of the read after two full buffers
    bool quitInPump;
};

class Shutdown : public ::testing::TestWithParam<EndCase> {};

TEST_P(Shutdown, FreesNoBufferWhoseReadIsStillQueued) {
    FakeUsbLink link;
    link.bus = {{FakeDevice{}}};
    link.reaps.push_back({std::vector<std::uint8_t>(kTransferBytes, 1)});
    link.reaps.push_back({std::vector<std::uint8_t>(kTransferBytes, 1)});
    link.reaps.push_back({{}, GetParam().reapResult});
    // Another full buffer waits behind the end result, so the fake doesn't time out merely because
    // its script ran dry.
    link.reaps.push_back({std::vector<std::uint8_t>(kTransferBytes, 1)});
    CapturedConsole out;
    // The counters are globals and would otherwise carry over from the previous case in the same
    // process.
    buffersFreed = buffersFreedWhileQueued = 0;
    {
        TransferLoop loop(link, out.console(), out.console());
        watchedLink = &link;
        ASSERT_EQ(loop.start(CaptureSettings{}.bytes()), StartResult::Streaming);
        LoopHooks hooks;
        hooks.packetSink = [](LinePacket, const PacketPlace&) { return true; };
        int pumps = 0;
        const bool quit = GetParam().quitInPump;
        // Counts only in the Quit case, and asks to stop at the second call.
        hooks.pump = [&] { return quit && ++pumps == 2; };
        loop.run(hooks);
        // Checked while the loop still exists: run itself has to release the buffers, not the
        // destructor.
        EXPECT_EQ(buffersFreed, 4);
    }
    // Cleared while the link is still alive, because noteFree follows this pointer on later array
    // frees.
    watchedLink = nullptr;
    EXPECT_EQ(buffersFreedWhileQueued, 0);
    EXPECT_EQ(link.count("free"), 4u);
}

INSTANTIATE_TEST_SUITE_P(Ends, Shutdown,
                         ::testing::Values(EndCase{"TimeOut", kUsbErrorTimeout, false},
                                           EndCase{"ShortRead", 512, false},
                                           EndCase{"EndOfStream", kEndOfStream, false},
                                           EndCase{"Quit", 65536, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without run, the loop's destructor is what has to free the reads, so the counts are taken after
// the scope.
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
