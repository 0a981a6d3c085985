/*
 * Converts a RememberedAccount to and from its JSON object, storing dates as reference seconds and
 * enums as their raw strings. Encoding fails on a non-finite used percent, and decoding fails on
 * any missing or mistyped required field, so a round trip either reproduces the account or gives
 * none.
 */
#include "core/Accounts/RememberedAccount.h"

#include <cmath>

namespace lumetra {

namespace {

// Accepts only finite JSON numbers; anything else, including a string that holds digits, gives
// none.
std::optional<Date> dateFrom(const nlohmann::json& j) {
    if (!j.is_number())
        return std::nullopt;
    double seconds = j.get<double>();
    if (!std::isfinite(seconds))
        return std::nullopt;
    return fromReferenceSeconds(seconds);
}

// A missing key or a non-string value gives none; the string itself is left to fromRaw.
template <typename E> std::optional<E> enumFrom(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromRaw<E>(it->get_ref<const std::string&>());
}

std::optional<std::string> stringFrom(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

} // namespace

std::optional<nlohmann::json> RememberedAccount::toJson() const {
    auto windowList = nlohmann::json::array();
    for (const auto& window : windows) {
        // nlohmann writes NaN or infinity as null, which fromJson rejects, so such an account is
        // not encoded at all.
        if (!std::isfinite(window.usedPercent))
            return std::nullopt;
        nlohmann::json w = {{"windowKind", rawString(window.windowKind)},
                            {"usedPercent", window.usedPercent}};
        // A missing reset date is left out rather than written as null.
        if (window.resetAt)
            w["resetAt"] = toReferenceSeconds(*window.resetAt);
        windowList.push_back(std::move(w));
    }
    nlohmann::json j = {{"provider", rawString(provider)},
                        {"accountKey", accountKey},
                        {"label", label},
                        {"windows", std::move(windowList)},
                        {"lastSeen", toReferenceSeconds(lastSeen)}};
    // Left out when absent, so an older entry still lacks the key after it is rewritten.
    if (verifiedObservation)
        j["verifiedObservation"] = *verifiedObservation;
    return j;
}

std::optional<RememberedAccount> RememberedAccount::fromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    RememberedAccount account;
    auto provider = enumFrom<Provider>(json, "provider");
    auto accountKey = stringFrom(json, "accountKey");
    auto label = stringFrom(json, "label");
    // operator[] on a const json must not be given a missing key, hence the contains check first.
    auto lastSeen = json.contains("lastSeen") ? dateFrom(json["lastSeen"]) : std::nullopt;
    auto windows = json.find("windows");
    if (!provider || !accountKey || !label || !lastSeen || windows == json.end() || !windows->is_array())
        return std::nullopt;
    account.provider = *provider;
    account.accountKey = std::move(*accountKey);
    account.label = std::move(*label);
    account.lastSeen = *lastSeen;

    // One bad window rejects the whole account rather than just that window.
    for (const auto& w : *windows) {
        if (!w.is_object())
            return std::nullopt;
        auto kind = enumFrom<WindowKind>(w, "windowKind");
        auto used = w.find("usedPercent");
        if (!kind || used == w.end() || !used->is_number())
            return std::nullopt;
        RememberedWindow window{*kind, used->get<double>(), std::nullopt};
        // An explicit null resetAt means no reset date; any other non-number rejects the account.
        if (auto reset = w.find("resetAt"); reset != w.end() && !reset->is_null()) {
            window.resetAt = dateFrom(*reset);
            if (!window.resetAt)
                return std::nullopt;
        }
        account.windows.push_back(window);
    }

    // A null value counts as absent; any other non-boolean rejects the account.
    if (auto verified = json.find("verifiedObservation"); verified != json.end() && !verified->is_null()) {
        if (!verified->is_boolean())
            return std::nullopt;
        account.verifiedObservation = verified->get<bool>();
    }
    return account;
}

} // namespace lumetra
