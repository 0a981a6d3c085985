#pragma once

#include <optional>
#include <string>

namespace lumetra::CodexAccount {

struct Identity {
    std::string key;   // the account id, else the e-mail address
    std::string label; // the e-mail address, else "Codex account"
};

// The signed-in Codex account from ~/.codex/auth.json, read afresh on every call; none when signed out
// or unreadable.
std::optional<Identity> current();

// The claim of Codex access tokens that holds the profile (with its "email").
inline constexpr const char* kProfileClaim = "https://api.openai.com/profile";

} // namespace lumetra::CodexAccount
