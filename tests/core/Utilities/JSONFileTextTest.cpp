/*
 * Checks that JSONFileText counts bracket nesting outside strings and refuses text deeper than
 * kMaxDepth. The check is made both through nestedTooDeep and through parse, which reports a
 * refusal through its out flag and returns a discarded value. Escaped quotes and backslashes must
 * be read correctly so that string contents never add depth.
 */
#include "core/Utilities/JSONFileText.h"

#include <gtest/gtest.h>

using namespace lumetra;

// Outside JSON nests only so deep: deeper text is refused before a parser that recurses sees it.
TEST(JSONFileText, RefusesTextNestedTooDeep) {
    // Builds depth copies of open followed by depth copies of close, so with the defaults
    // nested(2) is "[[]]".
    auto nested = [](std::size_t depth, const char* open = "[", const char* close = "]") {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i)
            text += open;
        for (std::size_t i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    const std::size_t limit = JSONFileText::kMaxDepth;
    struct Case {
        const char* name;
        std::string text;
        bool tooDeep;
    } cases[] = {
        {"flat", "{\"a\": [1, 2, {\"b\": null}]}", false},
        {"at the limit", nested(limit), false},
        {"one past it", nested(limit + 1), true},
        {"objects past it", nested(limit, "{\"k\":[", "]}"), true},
        {"brackets in a string", "[\"" + nested(limit + 10) + "\"]", false},
        {"escaped quote keeps the string open", "[\"\\\"" + std::string(limit + 10, '[') + "\"]", false},
        {"escaped backslash ends it", "[\"\\\\\"" + nested(limit + 10) + "]", true},
        {"closers do not buy depth", std::string(limit, ']') + nested(limit + 1), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JSONFileText::nestedTooDeep(c.text), c.tooDeep) << c.name;
        bool tooDeep = false;
        nlohmann::json parsed = JSONFileText::parse(c.text, &tooDeep);
        EXPECT_EQ(tooDeep, c.tooDeep) << c.name;
        // A refused text must come back discarded, whatever its syntax.
        if (c.tooDeep) {
            EXPECT_TRUE(parsed.is_discarded()) << c.name;
        }
    }
    // Without the out flag, parse still returns the value for shallow valid text and a discarded
    // value for broken text.
    EXPECT_EQ(JSONFileText::parse("{\"a\": [1]}"), (nlohmann::json{{"a", {1}}}));
    EXPECT_TRUE(JSONFileText::parse("{\"a\": ").is_discarded());
}
