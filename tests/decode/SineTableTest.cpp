/*
 * Pins the sine table's contents and the lookups built on it. Each test builds a fresh table, then
 * reads its entries directly or through sinLookup and cosLookup, comparing exactly except where a
 * rounded decimal stands for the entry.
 */
#include "decode/SineTable.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

SineTable builtTable() {
    SineTable table;
    buildSineTable(table);
    return table;
}

TEST(SineTable, EntriesUseElevenDecimalPi) {
    const SineTable table = builtTable();
    EXPECT_TRUE(table.filled);
    EXPECT_EQ(table.entries[0], 0.0);
    EXPECT_EQ(table.entries[1024], 1.0);
    EXPECT_EQ(table.entries[3072], -1.0);
    // sin(3.14159265358) is not 0: the table carries pi's missing digits.
    EXPECT_NEAR(table.entries[2048], 9.7931777e-12, 1e-18);
    EXPECT_GT(table.entries[2048], 0.0);
    EXPECT_NEAR(table.entries[1], 0.00153398018628, 1e-14);
}

TEST(SineTable, LookupsTakeTheTopTwelveBitsOfTheLow16) {
    const SineTable table = builtTable();
    EXPECT_EQ(sinLookup(table, 0), 0.0);
    EXPECT_EQ(sinLookup(table, 16384), 1.0);
    EXPECT_EQ(cosLookup(table, 0), 1.0);
    // The low 16 bits of -16 are 65520, and 65520 / 16 = 4095, so a negative phase wraps to the
    // table's end.
    EXPECT_EQ(sinLookup(table, -16), table.entries[4095]);
    EXPECT_NEAR(sinLookup(table, -16), -0.0015339802, 1e-10);
    for (std::int32_t p = 0; p < 16; ++p) {
        EXPECT_EQ(sinLookup(table, p), 0.0) << p;
    }
    EXPECT_EQ(sinLookup(table, 16), table.entries[1]);
    EXPECT_EQ(sinLookup(table, 65535), table.entries[4095]);
}

TEST(SineTable, PeriodicAndCosineIsAQuarterLater) {
    const SineTable table = builtTable();
    // Step 7 shares no factor with 16, so the walk reaches every offset within an entry, on both
    // sides of zero and across several wraps.
    for (std::int32_t p = -70000; p <= 140000; p += 7) {
        ASSERT_EQ(sinLookup(table, p + 65536), sinLookup(table, p)) << p;
        ASSERT_EQ(cosLookup(table, p), sinLookup(table, p + 16384)) << p;
    }
}

TEST(SineTable, SecondBuildReturnsAtOnce) {
    SineTable table = builtTable();
    const SineTable first = table;
    buildSineTable(table);
    EXPECT_EQ(table.entries, first.entries);
    // A filled table is not recomputed: a value planted in it survives another build.
    table.entries[7] = 42.0;
    buildSineTable(table);
    EXPECT_EQ(table.entries[7], 42.0);
}

}  // namespace
}  // namespace quorvix
