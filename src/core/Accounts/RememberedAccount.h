#pragma once

#include "Models/Enumerations.h"
#include "Platform/Clock.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// Where a remembered window stands against its reset: still ahead, already passed, or unknown.
struct RememberedResetState {
    enum class Kind { expected, elapsed, unknown };

    Kind kind = Kind::unknown;
    std::optional<Date> date; // present for expected and elapsed

    static RememberedResetState expected(Date date) { return {Kind::expected, date}; }
    static RememberedResetState elapsed(Date date) { return {Kind::elapsed, date}; }
    static RememberedResetState unknown() { return {}; }

    bool operator==(const RememberedResetState&) const = default;
};

// The last verified reading of one quota window of a remembered account.
struct RememberedWindow {
    WindowKind windowKind = WindowKind::unknown;
    double usedPercent = 0;
    std::optional<Date> resetAt;

    bool operator==(const RememberedWindow&) const = default;

    // A reset at or before now has elapsed.
    RememberedResetState resetState(Date now) const;
};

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
