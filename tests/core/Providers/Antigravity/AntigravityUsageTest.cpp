/*
 * Checks AntigravityUsage::parse, which turns the reply text into current groups of buckets or an
 * unavailable value, and also checks forDashboard and lowestRemaining on values built directly.
 * Malformed or mistyped replies become kUnreadable, while a well-formed reply whose groups all end
 * up empty becomes kNoQuota. Inside a well-formed reply, bad buckets, blank or duplicate group
 * names and unusable reset times are dropped quietly rather than failing the whole reply. Reset
 * rules are judged against the moment passed to parse, here kNow.
 */
#include "core/Providers/Antigravity/AntigravityUsage.h"

#include <gtest/gtest.h>

using namespace lumetra;
using Window = AntigravityUsage::Bucket::Window;

namespace {

const std::string kUnreadable =
    "Couldn\u2019t read quota. Check that you\u2019re signed in to the Antigravity CLI.";
const std::string kNoQuota = "Antigravity reported no quota for this account.";

// A reply around the given groups array.
std::string reply(const std::string& groups, const std::string& status = "\"SUCCESS\"",
                  const std::string& turns = "0") {
    // The extra key shows unknown fields are ignored; status and turns are pasted in raw, so
    // callers pass JSON literals such as a quoted string, a number or true.
    return "{\"status\":" + status + ",\"num_turns\":" + turns +
           ",\"extra\":[1,2],\"command\":{\"data\":{\"groups\":" + groups + "}}}";
}

// A fixed moment for the reset rules, close to the fixtures' reset times.
const Date kNow = fromUnixSeconds(1780000000);

// Name and buckets are pasted raw, so JSON escapes such as \t in a name reach the parser as
// escapes.
std::string group(const std::string& name, const std::string& buckets) {
    return "{\"name\":\"" + name + "\",\"buckets\":[" + buckets + "]}";
}

} // namespace

// Blanks around the whole text are accepted, the name's escaped tab and newline are trimmed, and
// buckets are reordered so the five-hour one comes before the weekly one.
TEST(AntigravityUsage, ParsesGroupsTrimmedFiveHourFirstWithResets) {
    auto usage = AntigravityUsage::parse(
        "  \n" +
        reply(
            "[" +
            group(
                " \\t Gemini models \\n",
                R"({"window":"weekly","remaining_fraction":0.25,"reset_time":"2026-06-08T10:00:00.250+02:00"},)"
                R"({"window":"5h","remaining_fraction":1.0,"reset_time":"2026-06-01T05:00:00Z"})") +
            "," +
            group("Claude and GPT models", R"({"window":"5h","remaining_fraction":0,"reset_time":null})") +
            "]") +
        "\n");
    ASSERT_EQ(usage.kind(), AntigravityUsage::Kind::current);
    const auto& groups = usage.groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "Gemini models");
    ASSERT_EQ(groups[0].buckets.size(), 2u);
    EXPECT_EQ(groups[0].buckets[0].window, Window::fiveHour);
    EXPECT_EQ(groups[0].buckets[0].remaining, 1.0);
    // A Z time is read as UTC, and the test pins this one at 1780290000 seconds.
    EXPECT_EQ(groups[0].buckets[0].reset, fromUnixSeconds(1780290000));
    EXPECT_EQ(groups[0].buckets[1].window, Window::weekly);
    EXPECT_EQ(groups[0].buckets[1].remaining, 0.25);
    ASSERT_TRUE(groups[0].buckets[1].reset);
    // The +02:00 offset is applied and the .250 milliseconds are kept, giving a fractional Unix
    // time.
    EXPECT_DOUBLE_EQ(toUnixSeconds(*groups[0].buckets[1].reset), 1780905600.25);
    // A fraction of exactly 0 is in range, and a null reset_time gives no reset rather than
    // failing.
    EXPECT_EQ(groups[1].buckets,
              (std::vector<AntigravityUsage::Bucket>{{Window::fiveHour, 0.0, std::nullopt}}));
}

// Each case wraps its buckets in one group A; when no bucket survives, the group is dropped and,
// being the only one, the result is kNoQuota.
TEST(AntigravityUsage, BucketRules) {
    struct Case {
        const char* label;
        std::string buckets;
        std::vector<AntigravityUsage::Bucket> expected; // empty: the group is dropped
    };
    // A window kind seen twice drops both of its buckets, not just the later one. Fractions must
    // be present and lie in 0 to 1 inclusive, and windows match only lowercase 5h and weekly.
    // Resets that cannot be read as a zoned ISO time leave the bucket with no reset, while
    // readable ones far before or after kNow drop the bucket.
    const Case cases[] = {
        {"two 5h buckets cancel each other",
         R"({"window":"5h","remaining_fraction":0.5},{"window":"5h","remaining_fraction":0.6})",
         {}},
        {"two 5h buckets leave the weekly one",
         R"({"window":"5h","remaining_fraction":0.5},{"window":"weekly","remaining_fraction":0.7},{"window":"5h","remaining_fraction":0.6})",
         {{Window::weekly, 0.7, std::nullopt}}},
        {"fraction above one", R"({"window":"5h","remaining_fraction":1.01})", {}},
        {"negative fraction", R"({"window":"5h","remaining_fraction":-0.1})", {}},
        {"missing fraction", R"({"window":"5h","reset_time":"2026-06-01T05:00:00Z"})", {}},
        {"null fraction", R"({"window":"weekly","remaining_fraction":null})", {}},
        {"window in other case",
         R"({"window":"5H","remaining_fraction":0.5},{"window":"Weekly","remaining_fraction":0.5})",
         {}},
        {"unknown window",
         R"({"window":"daily","remaining_fraction":0.5},{"window":"weekly","remaining_fraction":0.1})",
         {{Window::weekly, 0.1, std::nullopt}}},
        {"unreadable reset",
         R"({"window":"5h","remaining_fraction":0.5,"reset_time":"June 1st"})",
         {{Window::fiveHour, 0.5, std::nullopt}}},
        {"reset without zone",
         R"({"window":"5h","remaining_fraction":0.5,"reset_time":"2026-06-01T05:00:00"})",
         {{Window::fiveHour, 0.5, std::nullopt}}},
        {"numeric reset",
         R"({"window":"5h","remaining_fraction":0.5,"reset_time":"1780290000"})",
         {{Window::fiveHour, 0.5, std::nullopt}}},
        {"reset centuries away drops the bucket",
         R"({"window":"5h","remaining_fraction":0.5,"reset_time":"2400-01-01T00:00:00Z"},{"window":"weekly","remaining_fraction":0.4})",
         {{Window::weekly, 0.4, std::nullopt}}},
        {"reset long past drops the bucket",
         R"({"window":"weekly","remaining_fraction":0.5,"reset_time":"1970-01-01T00:00:00Z"})",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto usage = AntigravityUsage::parse(reply("[" + group("A", c.buckets) + "]"), kNow);
        if (c.expected.empty()) {
            EXPECT_EQ(usage, AntigravityUsage::unavailable(kNoQuota));
        } else {
            ASSERT_EQ(usage.kind(), AntigravityUsage::Kind::current);
            EXPECT_EQ(usage.groups()[0].buckets, c.expected);
        }
    }
}

// A blank name drops its group; names are compared after trimming, so ' Gemini ' duplicates
// 'Gemini' and only the first, with 0.5 left, is kept.
TEST(AntigravityUsage, GroupNamesAreUniqueAndNeverEmpty) {
    const std::string bucket = R"({"window":"5h","remaining_fraction":0.5})";
    const std::string other = R"({"window":"5h","remaining_fraction":0.9})";
    auto usage = AntigravityUsage::parse(reply("[" + group("  ", bucket) + "," + group("Gemini", bucket) +
                                               "," + group(" Gemini ", other) + "]"));
    ASSERT_EQ(usage.kind(), AntigravityUsage::Kind::current);
    ASSERT_EQ(usage.groups().size(), 1u);
    EXPECT_EQ(usage.groups()[0].buckets[0].remaining, 0.5);
    // An empty groups array is well-formed and gives kNoQuota, not kUnreadable.
    EXPECT_EQ(AntigravityUsage::parse(reply("[]")), AntigravityUsage::unavailable(kNoQuota));
}

// Trimming also covers Unicode blanks such as U+00A0, U+2028, U+3000 and U+0085 in the UTF-8 text,
// and a name made only of them counts as blank.
TEST(AntigravityUsage, GroupNamesAreTrimmedOfUnicodeBlanks) {
    const std::string bucket = R"({"window":"5h","remaining_fraction":0.5})";
    const std::string other = R"({"window":"5h","remaining_fraction":0.9})";
    // No-break and ideographic spaces, a line separator and a next-line character around the name.
    auto usage = AntigravityUsage::parse(reply("[" + group("\u00a0\u2028", bucket) + "," +
                                               group("\u3000Gemini\u0085", bucket) + "," +
                                               group("Gemini\u00a0", other) + "]"));
    ASSERT_EQ(usage.kind(), AntigravityUsage::Kind::current);
    ASSERT_EQ(usage.groups().size(), 1u);
    EXPECT_EQ(usage.groups()[0].name, "Gemini");
    EXPECT_EQ(usage.groups()[0].buckets[0].remaining, 0.5);
    // Characters that are not blanks stay, also at the ends.
    auto kept = AntigravityUsage::parse(reply("[" + group("\u00e9t\u00e9\u200b", bucket) + "]"));
    ASSERT_EQ(kept.kind(), AntigravityUsage::Kind::current);
    EXPECT_EQ(kept.groups()[0].name, "\u00e9t\u00e9\u200b");
}

// Each text breaks a structural or type rule and must give kUnreadable. Unlike BucketRules, where
// a null or missing fraction drops one bucket, a string fraction or a numeric reset_time here
// rejects the whole reply.
TEST(AntigravityUsage, RejectsRepliesThatAreNotTheReply) {
    const std::string ok = "[" + group("A", R"({"window":"5h","remaining_fraction":0.5})") + "]";
    // status must be exactly the string SUCCESS and num_turns the number 0, and a top-level array
    // or text after the object is refused.
    const std::string cases[] = {
        "",
        "not json",
        reply(ok).substr(0, 40),  // truncated
        reply(ok) + " trailing",  // more than one value
        reply(ok, "\"success\""), // status differs only in case
        reply(ok, "\"FAILED\""),
        reply(ok, "\"SUCCESS\"", "1"),     // a turn was taken
        reply(ok, "\"SUCCESS\"", "\"0\""), // wrong type
        reply(ok, "true"),
        R"({"status":"SUCCESS","command":{"data":{"groups":[]}}})", // num_turns missing
        R"({"status":"SUCCESS","num_turns":0,"command":{"data":{}}})",
        R"({"status":"SUCCESS","num_turns":0,"command":{"data":{"groups":{}}}})",
        reply("[{\"name\":\"A\"}]"), // buckets missing
        reply("[{\"name\":7,\"buckets\":[]}]"),
        reply("[" + group("A", R"({"remaining_fraction":0.5})") + "]"),                 // window missing
        reply("[" + group("A", R"({"window":"5h","remaining_fraction":"0.5"})") + "]"), // wrong type
        reply("[" + group("A", R"({"window":"5h","remaining_fraction":0.5,"reset_time":5})") + "]"),
        "[]",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AntigravityUsage::parse(text), AntigravityUsage::unavailable(kUnreadable));
    }
}

// The partner group is recognised by its name regardless of case, as 'claude AND gpt Models'
// shows; passing true keeps every group.
TEST(AntigravityUsage, DashboardFilterHidesThePartnerGroup) {
    const AntigravityUsage::Group gemini{"Gemini", {{Window::fiveHour, 0.5, std::nullopt}}};
    const AntigravityUsage::Group partner{"claude AND gpt Models", {{Window::weekly, 0.2, std::nullopt}}};
    auto both = AntigravityUsage::current({gemini, partner});
    auto onlyPartner = AntigravityUsage::current({partner});

    EXPECT_EQ(both.forDashboard(false), AntigravityUsage::current({gemini}));
    EXPECT_EQ(both.forDashboard(true), both);
    // When hiding leaves no group, the result is unavailable with its own message rather than an
    // empty current value.
    EXPECT_EQ(onlyPartner.forDashboard(false),
              AntigravityUsage::unavailable("No quota reported for visible model groups."));
    EXPECT_EQ(onlyPartner.forDashboard(true), onlyPartner);
    // Loading and unavailable values pass through unchanged.
    EXPECT_EQ(AntigravityUsage::loading().forDashboard(false), AntigravityUsage::loading());
    EXPECT_EQ(AntigravityUsage::unavailable("x").forDashboard(false), AntigravityUsage::unavailable("x"));
}

// lowestRemaining takes the smallest fraction for a window across groups, counting only buckets
// with no reset or a reset strictly after now.
TEST(AntigravityUsage, LowestRemainingSkipsWindowsThatHaveReset) {
    Date now = fromUnixSeconds(1'800'000'000);
    auto usage = AntigravityUsage::current({
        {"A", {{Window::fiveHour, 0.4, addSeconds(now, 60)}, {Window::weekly, 0.05, addSeconds(now, 60)}}},
        {"B", {{Window::fiveHour, 0.1, addSeconds(now, -60)}}},
        {"C", {{Window::fiveHour, 0.3, std::nullopt}}},
        {"D", {{Window::fiveHour, 0.01, now}}}, // resets exactly now: already over
    });
    // The five-hour candidates are A at 0.4 and C at 0.3; B reset a minute ago and D resets
    // exactly now, so 0.1 and 0.01 are skipped and the answer is 0.3.
    EXPECT_EQ(usage.lowestRemaining(Window::fiveHour, now), 0.3);
    EXPECT_EQ(usage.lowestRemaining(Window::weekly, now), 0.05);
    // Two minutes on, A's weekly reset has passed and no weekly bucket is left, giving nullopt.
    EXPECT_EQ(usage.lowestRemaining(Window::weekly, addSeconds(now, 120)), std::nullopt);
    EXPECT_EQ(AntigravityUsage::loading().lowestRemaining(Window::fiveHour, now), std::nullopt);
    EXPECT_EQ(AntigravityUsage::unavailable("x").lowestRemaining(Window::fiveHour, now), std::nullopt);
}
