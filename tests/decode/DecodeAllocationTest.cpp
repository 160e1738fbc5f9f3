// decodeLinePacket allocates only on its first call. This program replaces the global
// operator new to count every C++ allocation, and watches the C heap for the rest.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "decode/LineDecoder.h"

namespace {
std::atomic<long> newCalls{0};
}

void* operator new(std::size_t size) {
    newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    newCalls.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace quorvix {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(DecodeAllocation, NothingAfterTheFirstCall) {
    std::mt19937 random(99);
    std::array<std::uint8_t, kPacketBytes> bytes{};
    const LinePacket packet{std::span<const std::uint8_t, kPacketBytes>(bytes)};
    for (std::int32_t format : {0, 15}) {
        StreamState stream;
        LineDecoder decoder(stream, format);
        const long before = newCalls.load();
        const std::size_t heapBefore = heapInUse();
        ASSERT_TRUE(decodeLinePacket(decoder, packet, 0));
        if (!kSanitized) {
            // the probe sees the store's block, so it would see any other
            EXPECT_GE(heapInUse() - heapBefore, sizeof(LineRecord) * 512 * 320);
        }
        const long afterFirst = newCalls.load();
        const std::size_t heapAfterFirst = heapInUse();
        for (int i = 0; i < 20000; ++i) {
            for (auto& b : bytes) {
                b = static_cast<std::uint8_t>(random());
            }
            stream.lineInField = static_cast<std::int32_t>(random() % 400) - 40;
            ASSERT_TRUE(decodeLinePacket(decoder, packet, static_cast<std::int32_t>(random() & 0x1FF)));
        }
        EXPECT_EQ(newCalls.load(), afterFirst);
        EXPECT_LE(afterFirst - before, 0) << "the store comes from calloc, not operator new";
        if (!kSanitized) {
            EXPECT_EQ(heapInUse(), heapAfterFirst);
        }
    }
}

TEST(DecodeAllocation, StoreThatCannotBeHadIsReported) {
    if (kSanitized) {
        GTEST_SKIP() << "an address-space limit does not combine with a sanitizer's shadow memory";
    }
    // In a child limited to far less address space than the store needs.
    const auto decodeUnderLimit = [] {
        struct rlimit limit {};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 32u << 20;  // well below the store's 40-odd MiB on top of the program
        setrlimit(RLIMIT_AS, &limit);
        StreamState stream;
        LineDecoder decoder(stream, 0);
        std::array<std::uint8_t, kPacketBytes> bytes{};
        const bool ok = decodeLinePacket(decoder, LinePacket{std::span<const std::uint8_t, kPacketBytes>(bytes)}, 0);
        std::_Exit(!ok && !decoder.store.allocated() ? 3 : 4);
    };
    EXPECT_EXIT(decodeUnderLimit(), testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace quorvix
