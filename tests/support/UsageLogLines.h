/*
 * Builds usage-log lines for tests: Claude Code assistant messages with token usage, and Codex
 * token_count events. Each is built as JSON and dumped as a single line ending in a line feed,
 * with its timestamp from formatISO8601Fractional.
 */
#pragma once

#include "core/Platform/Clock.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace lumetra::testing {

// One Claude Code transcript line of an assistant message, with its usage in the message.
inline nlohmann::json claudeMessage(const std::string& id, Date at, nlohmann::json usage,
                                    std::optional<std::string> model = std::nullopt) {
    nlohmann::json message = {{"role", "assistant"}, {"usage", std::move(usage)}, {"content", "ok"}};
    // An empty id leaves the "id" key out, giving a message without an id.
    if (!id.empty())
        message["id"] = id;
    if (model)
        message["model"] = *model;
    return {{"type", "assistant"}, {"timestamp", formatISO8601Fractional(at)}, {"message", message}};
}

// Cache reads and writes default to zero, and claudeLine always leaves them there.
inline nlohmann::json claudeUsage(std::int64_t input, std::int64_t output, std::int64_t cacheRead = 0,
                                  std::int64_t cacheWrite = 0) {
    return {{"input_tokens", input},
            {"output_tokens", output},
            {"cache_read_input_tokens", cacheRead},
            {"cache_creation_input_tokens", cacheWrite}};
}

inline std::string claudeLine(const std::string& id, Date at, std::int64_t input, std::int64_t output,
                              std::optional<std::string> model = std::nullopt) {
    return claudeMessage(id, at, claudeUsage(input, output), std::move(model)).dump() + "\n";
}

// Two weeks of Claude Code messages, one a day ten minutes before `now`'s time of day, heavier in the last
// seven days and none two days ago.
inline std::string claudeTwoWeeks(Date now) {
    std::string lines;
    for (int day = 13; day >= 0; --day) {
        if (day == 2)
            continue;
        // Day 13 gives 400,000 + 481,000 = 881,000 input tokens, and day 6 gives 900,000 + 222,000
        // = 1,122,000. Day 0 gives 900,000. Skipping day 2 leaves thirteen lines, ids "m13" down
        // to "m0".
        const std::int64_t tokens = (day < 7 ? 900'000 : 400'000) + 37'000 * day;
        // Each line is `day` whole days before `now`, less another 600 s.
        lines += claudeLine("m" + std::to_string(day), addSeconds(now, -86400.0 * day - 600), tokens, 4'000);
    }
    return lines;
}

// One Codex session-log token_count event.
inline nlohmann::json codexEvent(const std::string& timestamp, nlohmann::json lastUsage) {
    // The context window is fixed at 272000 for every event.
    return {{"timestamp", timestamp},
            {"type", "event_msg"},
            {"payload",
             {{"type", "token_count"},
              {"info", {{"last_token_usage", std::move(lastUsage)}, {"model_context_window", 272000}}}}}};
}

inline std::string codexLine(Date at, std::int64_t total, std::int64_t input = 0, std::int64_t cached = 0,
                             std::int64_t output = 0) {
    // `total` is passed on as given, not summed from the other counts, which default to zero.
    return codexEvent(formatISO8601Fractional(at), {{"total_tokens", total},
                                                    {"input_tokens", input},
                                                    {"cached_input_tokens", cached},
                                                    {"output_tokens", output}})
               .dump() +
           "\n";
}

} // namespace lumetra::testing
