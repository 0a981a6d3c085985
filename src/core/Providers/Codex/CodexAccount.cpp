/*
 * Finds the signed-in Codex account by reading auth.json in the Codex home and taking the account
 * id and the access token's e-mail from its "tokens" object. The e-mail comes from the token's
 * top-level "email" claim or, failing that, from the profile claim's nested one. An account id
 * wins as the key, the e-mail is used without one, and no key means no identity.
 */
#include "core/Providers/Codex/CodexAccount.h"

#include "core/Platform/CodexPaths.h"
#include "core/Utilities/JSONFileText.h"

#include "core/Platform/Files.h"
#include "core/Platform/Paths.h"
#include "core/Utilities/JWT.h"

#include <nlohmann/json.hpp>

namespace lumetra::CodexAccount {

namespace {

std::optional<std::string> emailFromToken(const std::string& token) {
    // A token whose claims cannot be read gives no e-mail, leaving only the account id as a
    // possible key.
    auto claims = JWT::claims(token);
    if (!claims)
        return std::nullopt;
    auto email = claims->find("email");
    if (email != claims->end() && email->second.is_string())
        return email->second.get<std::string>();
    auto profile = claims->find(kProfileClaim);
    if (profile != claims->end() && profile->second.is_object()) {
        auto nested = profile->second.find("email");
        if (nested != profile->second.end() && nested->is_string())
            return nested->get<std::string>();
    }
    return std::nullopt;
}

} // namespace

std::optional<Identity> current() {
    auto file = Files::read(CodexPaths::home() / "auth.json", 1024 * 1024);
    if (!file.ok())
        return std::nullopt;
    auto auth = JSONFileText::parse(file.data);
    if (!auth.is_object())
        return std::nullopt;
    auto tokens = auth.find("tokens");
    if (tokens == auth.end() || !tokens->is_object())
        return std::nullopt;

    std::optional<std::string> accountId;
    auto id = tokens->find("account_id");
    if (id != tokens->end() && id->is_string())
        accountId = id->get<std::string>();
    std::optional<std::string> email;
    auto token = tokens->find("access_token");
    if (token != tokens->end() && token->is_string())
        email = emailFromToken(token->get<std::string>());

    // An account id that is present but empty does not fall back to the e-mail address.
    std::string key = accountId ? *accountId : email.value_or("");
    if (key.empty())
        return std::nullopt;
    // The label falls back to "Codex account" whenever no e-mail is found, even when the key is a
    // valid account id.
    return Identity{key, email.value_or("Codex account")};
}

} // namespace lumetra::CodexAccount
