#pragma once

#include "core/Accounts/RememberedWindow.h"
#include "core/Models/Enumerations.h"
#include "core/Platform/Clock.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// An account of a provider seen signed in, with its last verified windows ("accounts.json").
struct RememberedAccount {
    Provider provider = Provider::codex;
    std::string accountKey;
    std::string label;
    std::vector<RememberedWindow> windows;
    Date lastSeen;
    // True for every account this version records; absent in entries written before it existed.
    std::optional<bool> verifiedObservation;

    bool operator==(const RememberedAccount&) const = default;

    // "claude:<accountKey>".
    std::string id() const { return rawString(provider) + ":" + accountKey; }

    // None when a used percent is not finite.
    std::optional<nlohmann::json> toJson() const;
    // Strict: a missing required key, an unknown provider or window kind, or a date that is not a number
    // gives none.
    static std::optional<RememberedAccount> fromJson(const nlohmann::json& json);
};

} // namespace lumetra
