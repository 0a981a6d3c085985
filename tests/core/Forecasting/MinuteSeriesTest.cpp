/*
 * Checks that MinuteSeries sums amounts from a given minute across negative and far-apart minutes,
 * keeps snapshots fixed against later adds, and can drop blocks that went back to zero.
 */
#include "core/Forecasting/MinuteSeries.h"

#include <gtest/gtest.h>

using namespace lumetra;

TEST(MinuteSeries, SumsFromAMinuteAcrossBlocksAndSigns) {
    MinuteSeries<std::int64_t> series;
    const std::pair<std::int64_t, std::int64_t> adds[] = {{-65, 1}, {-1, 2},          {0, 4},  {63, 8},
                                                          {64, 16}, {29'000'000, 32}, {63, 64}};
    for (const auto& [minute, amount] : adds)
        series.add(minute, amount);
    struct Case {
        std::int64_t since;
        std::int64_t sum;
    };
    // The seven adds total 127, and each since drops what lies before it: -64 loses the 1 at -65,
    // and 64 loses 1, 2 and 4 plus both adds at 63 (8 + 64), which leaves 48.
    const Case cases[] = {{-1000, 127}, {-65, 127}, {-64, 126}, {-1, 126},      {0, 124},
                          {63, 120},    {64, 48},   {65, 32},   {29'000'001, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(series.sumFrom(c.since), c.sum) << c.since;
}

TEST(MinuteSeries, SnapshotNeverSeesLaterChanges) {
    MinuteSeries<double> series;
    series.add(10, 1.5);
    auto first = series.snapshot();
    series.add(10, 2.0); // same block as the snapshot's
    series.add(500, 4.0);
    auto second = series.snapshot();
    series.add(11, -3.5);
    EXPECT_EQ(first.sumFrom(0), 1.5);
    EXPECT_EQ(second.sumFrom(0), 7.5);
    // The live series gives 7.5 - 3.5 = 4.0, since the add at minute 11 reaches only the series
    // and never either snapshot.
    EXPECT_EQ(series.sumFrom(0), 4.0);

    // Blocks that went back to zero can go; the others stay.
    MinuteSeries<std::int64_t> tokens;
    tokens.add(5, 3);
    tokens.add(5, -3);
    tokens.add(200, 1);
    EXPECT_EQ(tokens.zeroBlocks(), std::vector<std::int64_t>{0});
    // Block 0 held minute 5; after it is erased, the 2 added at minute 6 plus the 1 at minute 200
    // gives 3.
    tokens.eraseBlock(0);
    tokens.add(6, 2);
    EXPECT_EQ(tokens.sumFrom(0), 3);
}
