/*
 * Checks ClaudeExtraUsage::parse, which reads the extra_usage member of a reply into an enabled
 * flag, a used amount, an optional monthly limit and an upper-cased currency code. Minor units are
 * divided by the currency's minor-unit scale. A bad used_credits, currency or extra_usage refuses
 * the whole reading, while a bad limit only drops the limit. It also checks equality and
 * formatted(), which writes amounts with a currency symbol or code.
 */
#include "core/Models/ClaudeExtraUsage.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumetra;
using nlohmann::json;

namespace {

// The null five_hour member beside extra_usage makes parse pick its member out of a fuller reply.
json reply(json extra) {
    return json{{"five_hour", nullptr}, {"extra_usage", std::move(extra)}};
}

} // namespace

TEST(ClaudeExtraUsage, ParsesMinorUnitsIntoMajorUnits) {
    struct Case {
        const char* name;
        json reply;
        std::optional<ClaudeExtraUsage> expected;
    };
    // Worked examples: 1234 pence become 12.34, yen stay 1234 because they have no minor unit, and
    // 1500 fils become 1.5 through a divisor of 1000. is_enabled counts only as a real true. XXX
    // and xts are refused, as is the unknown code ABC.
    const Case cases[] = {
        {"pounds, lower-case code",
         reply({{"is_enabled", true}, {"currency", "gbp"}, {"used_credits", 1234}, {"monthly_limit", 5000}}),
         ClaudeExtraUsage{true, 12.34, 50.0, "GBP"}},
        {"yen has no minor unit",
         reply({{"is_enabled", true}, {"currency", "JPY"}, {"used_credits", 1234}, {"monthly_limit", 5000}}),
         ClaudeExtraUsage{true, 1234, 5000.0, "JPY"}},
        {"three-digit minor unit", reply({{"currency", "BHD"}, {"used_credits", 1500}}),
         ClaudeExtraUsage{false, 1.5, std::nullopt, "BHD"}},
        {"without is_enabled", reply({{"currency", "USD"}, {"used_credits", 250}, {"monthly_limit", 1000}}),
         ClaudeExtraUsage{false, 2.5, 10.0, "USD"}},
        {"is_enabled not a boolean", reply({{"is_enabled", 1}, {"currency", "USD"}, {"used_credits", 0}}),
         ClaudeExtraUsage{false, 0, std::nullopt, "USD"}},
        {"negative limit", reply({{"currency", "EUR"}, {"used_credits", 100}, {"monthly_limit", -5}}),
         ClaudeExtraUsage{false, 1, std::nullopt, "EUR"}},
        {"boolean limit", reply({{"currency", "EUR"}, {"used_credits", 100}, {"monthly_limit", true}}),
         ClaudeExtraUsage{false, 1, std::nullopt, "EUR"}},
        {"fractional minor units", reply({{"currency", "USD"}, {"used_credits", 12.5}}),
         ClaudeExtraUsage{false, 0.125, std::nullopt, "USD"}},
        {"no used_credits", reply({{"currency", "GBP"}, {"monthly_limit", 5000}}), std::nullopt},
        {"negative used_credits", reply({{"currency", "GBP"}, {"used_credits", -1}}), std::nullopt},
        {"text used_credits", reply({{"currency", "GBP"}, {"used_credits", "1234"}}), std::nullopt},
        {"boolean used_credits", reply({{"currency", "GBP"}, {"used_credits", true}}), std::nullopt},
        {"false used_credits", reply({{"currency", "GBP"}, {"used_credits", false}}), std::nullopt},
        {"null used_credits", reply({{"currency", "GBP"}, {"used_credits", nullptr}}), std::nullopt},
        {"XXX", reply({{"currency", "XXX"}, {"used_credits", 1}}), std::nullopt},
        {"XTS", reply({{"currency", "xts"}, {"used_credits", 1}}), std::nullopt},
        {"not an ISO currency", reply({{"currency", "ABC"}, {"used_credits", 1}}), std::nullopt},
        {"currency as a number", reply({{"currency", 826}, {"used_credits", 1}}), std::nullopt},
        {"no currency", reply({{"used_credits", 1}}), std::nullopt},
        {"extra_usage not an object", reply(json::array({1, 2})), std::nullopt},
        {"extra_usage absent", json{{"five_hour", nullptr}}, std::nullopt},
        {"reply not an object", json::array(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaudeExtraUsage::parse(c.reply), c.expected) << c.name;
}

// An infinite or NaN used_credits refuses the reading, but the same value as a limit only leaves
// limitAmount empty.
TEST(ClaudeExtraUsage, NonFiniteFiguresAreRefused) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {infinity, nan}) {
        EXPECT_EQ(ClaudeExtraUsage::parse(reply({{"currency", "GBP"}, {"used_credits", bad}})), std::nullopt);
        auto usage = ClaudeExtraUsage::parse(
            reply({{"currency", "GBP"}, {"used_credits", 1}, {"monthly_limit", bad}}));
        ASSERT_TRUE(usage.has_value());
        EXPECT_EQ(usage->limitAmount, std::nullopt);
    }
}

// The optional limit tells nullopt from 0.0, and currency codes compare case-sensitively, so "gbp"
// differs from "GBP".
TEST(ClaudeExtraUsage, EqualityTellsAnAbsentLimitFromZero) {
    ClaudeExtraUsage a{true, 1, std::nullopt, "GBP"};
    ClaudeExtraUsage b{true, 1, 0.0, "GBP"};
    EXPECT_NE(a, b);
    b.limitAmount.reset();
    EXPECT_EQ(a, b);
    b.currency = "gbp";
    EXPECT_NE(a, b);
}

TEST(ClaudeExtraUsage, FormatsInBritishConventions) {
    struct Case {
        const char* currency;
        double amount;
        const char* expected;
    };
    // The symbol depends on the code: £ and € alone, JP¥ and US$ prefixed, and BHD written as its
    // code with a no-break space. The decimals follow each currency's minor unit: none for yen,
    // three for BHD.
    const Case cases[] = {
        {"GBP", 12.34, "£12.34"},       {"GBP", 1234.5, "£1,234.50"}, {"GBP", 0, "£0.00"},
        {"JPY", 1234, "JP¥1,234"},      {"USD", 20, "US$20.00"},      {"EUR", 7.5, "€7.50"},
        {"BHD", 1.5, "BHD\u00a01.500"},
    };
    for (const Case& c : cases) {
        ClaudeExtraUsage usage{true, 0, std::nullopt, c.currency};
        EXPECT_EQ(usage.formatted(c.amount), c.expected) << c.currency << " " << c.amount;
    }
    // A code no formatter accepts falls back to the code and the plain number.
    EXPECT_EQ((ClaudeExtraUsage{true, 0, std::nullopt, "1"}).formatted(12.5), "1 12.5");
    // The fallback prints a whole amount with one decimal, so 12 appears as "12.0".
    EXPECT_EQ((ClaudeExtraUsage{true, 0, std::nullopt, "1"}).formatted(12), "1 12.0");
}
