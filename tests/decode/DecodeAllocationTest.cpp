// The decoder's line store is mapped when it is made, and decoding allocates nothing. It counts every C++ allocation
// (tests/support's allocation counter) and watches the C heap for the rest.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "decode/LineDecoder.h"
#include "tests/support/AllocationCounter.h"

namespace quorvix {
namespace {

using test::allocationCount;
using test::kSanitized;

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(DecodeAllocation, TheStoreIsMappedAndDecodingAllocatesNothing) {
    std::mt19937 random(99);
    std::array<std::uint8_t, kPacketBytes> bytes{};
    const LinePacket packet{std::span<const std::uint8_t, kPacketBytes>(bytes)};
    for (std::int32_t format : {0, 15}) {
        const std::size_t heapBefore = heapInUse();
        const std::unique_ptr<LineDecoder> decoder = LineDecoder::create(format);
        ASSERT_NE(decoder, nullptr);
        if (!kSanitized) {
            // The store is a mapping of its own; the probe sees a C block of its size, so it
            // would see the store if it came from the heap.
            EXPECT_LT(heapInUse() - heapBefore, sizeof(LineRecord) * 512 * 320 / 4);
            void* volatile block = std::malloc(sizeof(LineRecord) * 512 * 320);
            const std::size_t withBlock = heapInUse();
            std::free(block);
            EXPECT_GE(withBlock - heapBefore, sizeof(LineRecord) * 512 * 320);
        }
        const long afterCreate = allocationCount();
        const std::size_t heapAfterCreate = heapInUse();
        for (int i = 0; i < 20000; ++i) {
            for (auto& b : bytes) {
                b = static_cast<std::uint8_t>(random());
            }
            const auto lineInField = static_cast<std::int32_t>(random() % 400) - 40;
            const auto slot = static_cast<std::int32_t>(random() % LineStore::kSlots);
            decodeLinePacket(*decoder, packet, PacketPlace{.slot = slot, .lineInField = lineInField});
        }
        EXPECT_EQ(allocationCount(), afterCreate);
        if (!kSanitized) {
            EXPECT_EQ(heapInUse(), heapAfterCreate);
        }
    }
}

TEST(DecodeAllocation, StoreThatCannotBeHadMakesNoDecoder) {
    if (kSanitized) {
        GTEST_SKIP() << "an address-space limit does not combine with a sanitizer's shadow memory";
    }
    // In a child limited to far less address space than the store needs.
    const auto decodeUnderLimit = [] {
        struct rlimit limit {};
        getrlimit(RLIMIT_AS, &limit);
        // What the program maps now and half the store on top: well below what the store needs.
        std::size_t mappedPages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu", &mappedPages) != 1) mappedPages = 0;
            std::fclose(statm);
        }
        limit.rlim_cur = mappedPages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + sizeof(LineRecord) * 512 * 320 / 2;
        setrlimit(RLIMIT_AS, &limit);
        const std::unique_ptr<LineDecoder> decoderOwner = LineDecoder::create(0);
        std::_Exit(decoderOwner == nullptr ? 3 : 4);
    };
    EXPECT_EXIT(decodeUnderLimit(), testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace quorvix
