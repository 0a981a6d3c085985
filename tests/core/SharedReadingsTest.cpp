#include "core/Models/SharedReadings.h"

#include <gtest/gtest.h>

using namespace lumetra;

namespace {

UsageSnapshot reading(double used) {
    UsageSnapshot s;
    s.provider = Provider::claude;
    s.windowKind = WindowKind::sevenDay;
    s.usedPercent = used;
    return s;
}

// A copy shares the readings; whichever side changes first gets its own list, and the other keeps the
// readings it had.
TEST(SharedReadings, AChangeToOneCopyLeavesTheOthersAlone) {
    const SharedReadings original{reading(10), reading(20)};
    struct Case {
        const char* name;
        void (*change)(SharedReadings&);
    };
    const Case cases[] = {
        {"a reading edited", [](SharedReadings& r) { r[0].usedPercent = 99; }},
        {"the last edited", [](SharedReadings& r) { r.back().usedPercent = 99; }},
        {"one added", [](SharedReadings& r) { r.push_back(reading(30)); }},
        {"one removed", [](SharedReadings& r) { r.pop_back(); }},
        {"emptied", [](SharedReadings& r) { r.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedReadings copy = original;
        EXPECT_EQ(&copy.vector(), &original.vector());
        c.change(copy);
        EXPECT_NE(copy, original);
        ASSERT_EQ(original.size(), 2u);
        EXPECT_EQ(original[0].usedPercent, 10);
        EXPECT_EQ(original[1].usedPercent, 20);
    }
}

TEST(SharedReadings, EqualByReadingsWhetherSharedOrNot) {
    const SharedReadings a{reading(10), reading(20)};
    const SharedReadings shared = a;
    const SharedReadings rebuilt = std::vector<UsageSnapshot>(a);
    EXPECT_EQ(shared, a);
    EXPECT_EQ(rebuilt, a);
    EXPECT_NE(&rebuilt.vector(), &a.vector());
    EXPECT_EQ(SharedReadings(), SharedReadings(std::vector<UsageSnapshot>{}));

    // The empty list is shared by every empty one: adding to one leaves the others empty.
    SharedReadings first;
    const SharedReadings second;
    first.push_back(reading(5));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(first.size(), 1u);
}

} // namespace
