/*
 * Tests JSONLines date decoding, its one-value-per-line codec, and Text's whole-text number
 * parsing. parseDate accepts ISO 8601 times with Z or a numeric offset in either letter case, with
 * an optional fraction, and it also accepts bare numbers. encodeLine must keep a value on one line
 * and refuse non-finite numbers. decodeLines drops blank, broken and filter-rejected lines.
 */
#include "core/Utilities/JSONLines.h"
#include "core/Models/UsageSnapshot.h"
#include "core/Platform/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumetra;

namespace {

struct DateCase {
    const char* text;
    std::optional<double> unixSeconds; // none: rejected
};

const double kBase = 1741064767; // 2025-03-04T05:06:07Z

} // namespace

TEST(JSONLinesParseDate, AcceptedAndRejectedForms) {
    // Offsets are subtracted to reach UTC, so 07:06:07+02:00 and 00:06:07-05:00 both land on
    // kBase's 05:06:07. Among bare numbers, 1741064767000 reads as milliseconds and gives kBase.
    // 5000000000 stays in seconds while 5000000001 reads as milliseconds, so the switch lies just
    // above 5e9.
    const DateCase cases[] = {
        {"2025-03-04T05:06:07Z", kBase},
        {"2025-03-04t05:06:07z", kBase},
        {"2025-03-04T05:06:07.250Z", kBase + 0.25},
        {"2025-03-04T05:06:07.Z", kBase},
        {"2025-03-04T05:06:07+00:00", kBase},
        {"2025-03-04T07:06:07.5+02:00", kBase + 0.5},
        {"2025-03-04T00:06:07-05:00", kBase},
        {"2025-03-04T05:06:07.123456Z", kBase + 0.123456},
        {"2025-13-01T00:00:00Z", 1767225600}, // month 13 carries into the next year
        // January and February count in the previous year's calendar; a leap day is a day.
        {"2025-01-15T10:20:30Z", 1736936430},
        {"2025-02-28T23:59:59Z", 1740787199},
        {"2024-02-29T12:00:00Z", 1709208000},
        {"2024-03-01T00:00:00Z", 1709251200},
        {"2025-12-31T23:59:59Z", 1767225599},
        {"1741064767", kBase},
        {"1741064767000", kBase},
        {"1741064767.5", kBase + 0.5},
        {"5000000000", 5e9},
        {"5000000001", 5000000.001},
        {"2025-03-04T05:06:07", std::nullopt},
        {"2025-03-04", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        {"2025-03-04T05:06:07Zjunk", std::nullopt},
    };
    for (const auto& c : cases) {
        auto date = JSONLines::parseDate(c.text);
        if (!c.unixSeconds) {
            EXPECT_FALSE(date) << c.text;
            continue;
        }
        ASSERT_TRUE(date) << c.text;
        // The comparison is made within a millisecond, so six fractional digits are checked only
        // to three.
        EXPECT_NEAR(toUnixSeconds(*date), *c.unixSeconds, 1e-3) << c.text;
    }
}

TEST(JSONLinesParseDate, DecodeDateMembers) {
    // Numeric members follow the same seconds-or-milliseconds rule as numeric text, and booleans
    // or non-date strings give none.
    EXPECT_NEAR(toUnixSeconds(*JSONLines::decodeDate(nlohmann::json(1741064767000.0))), kBase, 1e-6);
    EXPECT_NEAR(toUnixSeconds(*JSONLines::decodeDate(nlohmann::json(1741064767))), kBase, 1e-6);
    EXPECT_FALSE(JSONLines::decodeDate(nlohmann::json(true)));
    EXPECT_FALSE(JSONLines::decodeDate(nlohmann::json("soon")));
}

TEST(JSONLinesCodec, EncodeLineEscapesLineBreakingCharacters) {
    nlohmann::json value = {{"path", "a/b"}, {"text", "x\ny\u0085z\u2028w\u2029v"}};
    auto line = JSONLines::encodeLine(value);
    ASSERT_TRUE(line);
    // Plain JSON output leaves U+0085, U+2028 and U+2029 raw, but a reader splitting on Unicode
    // breaks would cut the line there, so they must appear as escapes while the slash stays
    // unescaped.
    EXPECT_EQ(line->find('\n'), std::string::npos);
    EXPECT_NE(line->find("a/b"), std::string::npos);
    EXPECT_NE(line->find("\\u0085"), std::string::npos);
    EXPECT_NE(line->find("\\u2028"), std::string::npos);
    EXPECT_NE(line->find("\\u2029"), std::string::npos);
    // It reads back whole: nothing in it splits the line.
    std::vector<nlohmann::json> back;
    JSONLines::forEachLine(*line, [&](std::string_view l) { back.push_back(nlohmann::json::parse(l)); });
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]["text"], value["text"]);
}

TEST(JSONLinesCodec, NonFiniteNumbersFailToEncode) {
    // NaN and infinity have no JSON form, so encodeLine gives none instead of a line.
    EXPECT_FALSE(JSONLines::encodeLine(nlohmann::json{{"usedPercent", std::nan("")}}));
    EXPECT_FALSE(JSONLines::encodeLine(nlohmann::json::array({1.0, INFINITY})));
}

TEST(JSONLinesCodec, DecodeLinesSkipsBlankAndInvalidLines) {
    // Each of \n, \r and U+2028 must end a value, and a trailing U+00A0 must not spoil it. The
    // broken line and the line without "a" drop out, leaving 1, 2, 3.
    std::string text = "\n   \n{bad json\n  \t{\"a\":1}\t \r\n{\"a\":2}\u2028{\"a\":3}\u00a0\r{\"b\":4}";
    auto values = JSONLines::decodeLines<int>(text, [](const nlohmann::json& j) -> std::optional<int> {
        if (!j.contains("a"))
            return std::nullopt;
        return j["a"].get<int>();
    });
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
}

TEST(TextNumbers, ParseWholeTextsOnly) {
    // The full long long range is accepted with an optional plus sign. One past the maximum, a
    // doubled sign, trailing space or a lone sign all fail.
    EXPECT_EQ(Text::parseInteger("-9223372036854775808"), std::numeric_limits<long long>::min());
    EXPECT_EQ(Text::parseInteger("+42"), 42);
    EXPECT_FALSE(Text::parseInteger("9223372036854775808"));
    EXPECT_FALSE(Text::parseInteger("+-5"));
    EXPECT_FALSE(Text::parseInteger("4 "));
    EXPECT_FALSE(Text::parseInteger("+"));
    EXPECT_EQ(Text::parseDouble("+2.5"), 2.5);
    EXPECT_FALSE(Text::parseDouble("+-2.5"));
    EXPECT_FALSE(Text::parseDouble("2.5x"));
}
