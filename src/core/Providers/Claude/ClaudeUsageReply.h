#pragma once

#include "core/Models/UsageSnapshot.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace lumetra::ClaudeUsageReply {

// Window rows of an account-usage reply: five-hour and seven-day entries at the top level or one level
// down, then at most one model-scoped weekly row from "limits". Every row is "claude.oauth", high
// confidence, with no account key yet.
std::vector<UsageSnapshot> parse(const nlohmann::json& reply, Date now);
// Whether the reply, or an object directly inside it, names a session window (even an empty one).
bool hasSessionEntry(const nlohmann::json& reply);
// The first of the known percentage members that holds a number.
std::optional<double> usedPercent(const nlohmann::json& object);
std::optional<Date> resetDate(const nlohmann::json& object);

// The words of a tier or type: pieces split at "_" and "-", empty ones dropped.
std::vector<std::string> words(const std::string& text);
// "Ultra", "Max 20x", "Pro", "Limit 5x" … from the subscription type and rate-limit tier.
std::optional<std::string> tierLabel(const std::optional<std::string>& subscriptionType,
                                     const std::optional<std::string>& rateLimitTier);
bool isPooled(const std::optional<std::string>& subscriptionType);

} // namespace lumetra::ClaudeUsageReply
