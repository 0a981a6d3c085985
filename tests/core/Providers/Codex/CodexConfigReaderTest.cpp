/*
 * Checks CodexConfigReader and CodexConfig with table-driven cases. ScanTable feeds small config
 * texts to parse() and compares the one field each case selects through a member pointer.
 * SpeedModeTable drives resolvedSpeedMode() with the configured tier, the fast flag, a tier
 * argument and a model. The last test has read() load a config file from a temporary home, which
 * must give a default config when the file is missing or is not valid UTF-8.
 */
#include "core/Providers/Codex/CodexConfigReader.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace lumetra;

namespace {
using Field = std::optional<std::string> CodexConfig::*;
}

// The rows define the scan rules. Only keys before the first table header count. An open
// multi-line array, a stray word, a triple-quoted string, an unknown escape or a stray bracket
// ends the scan, leaving later keys absent. A key given twice leaves its field absent, even with
// equal values. `fast` beats `fast_mode` unless `fast` repeats or is not a boolean.
TEST(CodexConfigReader, ScanTable) {
    struct Case {
        const char* name;
        const char* text;
        Field field;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"basic string with comment", "model = \"gpt-5.5\" # note\n", &CodexConfig::model, "gpt-5.5"},
        {"hash inside quotes", "model = \"a#b\"\n", &CodexConfig::model, "a#b"},
        {"header first", "[profiles.x]\nmodel = \"m\"\n", &CodexConfig::model, std::nullopt},
        {"key below a header", "model_reasoning_effort = \"high\"\n[t]\nmodel = \"m\"\n", &CodexConfig::model,
         std::nullopt},
        {"key above a header", "model = \"m\"\n[t]\nmodel = \"n\"\n", &CodexConfig::model, "m"},
        {"open array ends the scan", "x = [\n  1,\n]\nmodel = \"m\"\n", &CodexConfig::model, std::nullopt},
        {"model above an open array", "model = \"m\"\nx = [\n1]\n", &CodexConfig::model, "m"},
        {"closed array passes", "x = [1, [2]]\nmodel = \"m\"\n", &CodexConfig::model, "m"},
        {"stray word ends the scan", "oops\nmodel = \"m\"\n", &CodexConfig::model, std::nullopt},
        {"empty value then repeat", "model =\nmodel = \"m\"\n", &CodexConfig::model, std::nullopt},
        {"twice, equal", "service_tier = \"fast\"\nservice_tier = \"fast\"\n", &CodexConfig::serviceTier,
         std::nullopt},
        {"three times", "service_tier = \"a\"\nservice_tier = \"b\"\nservice_tier = \"c\"\n",
         &CodexConfig::serviceTier, std::nullopt},
        {"fast true", "fast = true\n", &CodexConfig::fastMode, "true"},
        {"fast_mode alone", "fast_mode = true\n", &CodexConfig::fastMode, "true"},
        {"fast wins", "fast = false\nfast_mode = true\n", &CodexConfig::fastMode, "false"},
        {"fast twice falls back", "fast = true\nfast = true\nfast_mode = \"x\"\n", &CodexConfig::fastMode,
         "x"},
        {"fast as number falls back", "fast = 1\nfast_mode = false\n", &CodexConfig::fastMode, "false"},
        {"literal string", "model = 'o3'\n", &CodexConfig::model, "o3"},
        {"empty literal", "model = ''\n", &CodexConfig::model, ""},
        {"bare word, scan goes on", "model = gpt\nservice_tier = \"flex\"\n", &CodexConfig::serviceTier,
         "flex"},
        {"number leaves field absent", "model = 5\n", &CodexConfig::model, std::nullopt},
        {"multi-line string ends the scan", "x = \"\"\"\nmodel = \"m\"\n", &CodexConfig::model, std::nullopt},
        {"JSON escape", "model = \"gpt\\u002d5\"\n", &CodexConfig::model, "gpt-5"},
        {"unknown escape", "model = \"gpt\\q\"\n", &CodexConfig::model, std::nullopt},
        {"escaped quote", "model = \"a\\\"b\"\n", &CodexConfig::model, "a\"b"},
        {"unterminated string", "model = \"abc\nservice_tier = \"x\"\n", &CodexConfig::serviceTier,
         std::nullopt},
        {"stray closing bracket", "x = 1]\nmodel = \"m\"\n", &CodexConfig::model, std::nullopt},
        {"CRLF and comments", "# top\r\n\r\n  model = \"m\"  \r\n", &CodexConfig::model, "m"},
        {"spaces inside quotes kept", "model = \" M \"\n", &CodexConfig::model, " M "},
        {"quoted key is another key", "\"model\" = \"m\"\n", &CodexConfig::model, std::nullopt},
        {"plan mode effort", "plan_mode_reasoning_effort = \"low\"\n", &CodexConfig::planModeReasoningEffort,
         "low"},
        {"no trailing newline", "model_reasoning_effort = 'xhigh'", &CodexConfig::modelReasoningEffort,
         "xhigh"},
    };
    // `.*` applies the row's member pointer to the parsed result, and the row name labels any
    // failure.
    for (const auto& c : cases)
        EXPECT_EQ(CodexConfigReader::parse(c.text).*(c.field), c.expected) << c.name;
}

// Worked rows: a "priority" argument with model "gpt-5.5-codex" yields "fast-gpt-5.5", but with
// "GPT-5.5" it yields "unknown-fast". A "flex" tier together with fast true yields no mode, and
// nothing set at all yields no mode.
TEST(CodexConfig, SpeedModeTable) {
    struct Case {
        std::optional<std::string> configuredTier, fastMode, tierArgument, model, expected;
    };
    using S = std::optional<std::string>;
    // The empty optional marks an unset input in the rows below.
    const S none;
    const Case cases[] = {
        {none, none, S("default"), S("gpt-5.5"), S("standard")},
        {S("Standard"), S("true"), none, none, S("standard")},
        {none, none, S("PRIORITY"), S("gpt-5.5-codex"), S("fast-gpt-5.5")},
        {none, none, S("priority"), S("GPT-5.5"), S("unknown-fast")},
        {S("fast"), none, none, S("gpt-5.4-mini"), S("fast-gpt-5.4")},
        {none, S("true"), S("flex"), S("gpt-5.5"), none},
        {S("flex"), S("true"), none, S("gpt-5.5"), none},
        {S("flex"), none, S("fast"), S("o3"), S("unknown-fast")},
        {none, S("fast-gpt-5.4"), none, S("gpt-5.5"), S("fast-gpt-5.5")},
        {none, S("FALSE"), none, S("gpt-5.5"), S("standard")},
        {none, S("Unknown-Fast"), none, none, S("unknown-fast")},
        {none, S("sometimes"), none, S("gpt-5.5"), none},
        {none, none, none, S("gpt-5.5"), none},
    };
    for (const auto& c : cases) {
        CodexConfig config;
        config.serviceTier = c.configuredTier;
        config.fastMode = c.fastMode;
        config.model = "gpt-5.4"; // never consulted
        // Unset inputs print as "-", so a failing row can be read from the message.
        EXPECT_EQ(config.resolvedSpeedMode(c.model, c.tierArgument), c.expected)
            << c.configuredTier.value_or("-") << " " << c.fastMode.value_or("-") << " "
            << c.tierArgument.value_or("-") << " " << c.model.value_or("-");
    }
}

TEST(CodexConfigReader, ReadsTheHomeFileAndFallsBackToEmpty) {
    lumetra::testing::TempHome home;
    // No config file exists yet, so read() must return a default-constructed config.
    EXPECT_EQ(CodexConfigReader::read(), CodexConfig{});
    home.write(".codex/config.toml", "model = \"gpt-5.5\"\nmodel_reasoning_effort = \"high\"\n");
    auto config = CodexConfigReader::read();
    EXPECT_EQ(config.model, "gpt-5.5");
    EXPECT_EQ(config.modelReasoningEffort, "high");
    // Byte 0xff can never occur in UTF-8, so this file must be rejected as a whole and not read as
    // a model containing the raw byte.
    home.write(".codex/config.toml", std::string("model = \"gpt\xff\"\n"));
    EXPECT_EQ(CodexConfigReader::read(), CodexConfig{}) << "not UTF-8";
}
