/*
 * Fetches how many rate-limit reset credits the signed-in Codex account has from the ChatGPT
 * backend, using the access token stored in the Codex home's auth.json. readAuth extracts the
 * token, the account id and a comparison key. fetchForAccount rereads these credentials and
 * refuses when the key no longer matches the one the caller scheduled with; otherwise it sends the
 * request and hands the body to decodeReply. live wraps currentKey and a background fetch around
 * these static pieces, and parseDate converts the credits' expiry stamps.
 */
#include "core/Providers/Codex/CodexResetCredits.h"

#include "core/Platform/CodexPaths.h"
#include "core/Utilities/JSONFileText.h"

#include "core/Platform/Crypto.h"
#include "core/Platform/Files.h"
#include "core/Platform/Paths.h"
#include "core/Platform/ProviderHosts.h"
#include "core/Platform/WorkerThreads.h"
#include "core/Utilities/Shell.h"

#include <nlohmann/json.hpp>
#include <openssl/sha.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>

namespace lumetra {

using json = nlohmann::json;

std::string CodexResetCreditsClient::endpoint() {
    return ProviderHosts::url(ProviderHosts::chatGPTAPI(), "/backend-api/wham/rate-limit-reset-credits");
}

// A missing or unreadable file, any wrongly typed step, or an empty access token gives none. A
// missing or non-text account id just leaves account empty.
std::optional<CodexResetCreditsClient::Auth> CodexResetCreditsClient::readAuth() {
    auto file = Files::read(CodexPaths::home() / "auth.json", 1024 * 1024);
    if (!file.ok())
        return std::nullopt;
    auto auth = JSONFileText::parse(file.data);
    if (!auth.is_object())
        return std::nullopt;
    auto tokens = auth.find("tokens");
    if (tokens == auth.end() || !tokens->is_object())
        return std::nullopt;
    auto token = tokens->find("access_token");
    if (token == tokens->end() || !token->is_string() || token->get_ref<const std::string&>().empty())
        return std::nullopt;
    Auth result;
    result.token = token->get<std::string>();
    auto account = tokens->find("account_id");
    if (account != tokens->end() && account->is_string())
        result.account = account->get<std::string>();
    if (!result.account.empty()) {
        result.key = "account:" + result.account;
    } else {
        // Without an account id, the key comes from the token's SHA-256 digest. It therefore
        // changes when the token changes, yet holds no token text itself.
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(result.token.data()), result.token.size(), digest);
        result.key = "token:" + Crypto::base64Encode(
                                    std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
    }
    return result;
}

std::optional<Date> CodexResetCreditsClient::parseDate(const std::string& input) {
    std::string text = input;
    // A fraction is cut only when the text ends in "Z", so "…:05.123Z" becomes "…:05Z", because
    // the pattern has no fraction field.
    if (text.find('.') != std::string::npos && !text.empty() && text.back() == 'Z')
        text = text.substr(0, text.find('.')) + "Z";
    // There is one formatter per thread, built on first use. If building it fails, it is reset so
    // the next call tries again.
    thread_local std::unique_ptr<icu::SimpleDateFormat> format;
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString("yyyy-MM-dd'T'HH:mm:ss'Z'", -1, US_INV), icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) {
            format.reset();
            return std::nullopt;
        }
        // Non-lenient parsing refuses out-of-range fields, and the fixed UTC zone keeps any local
        // offset from being applied.
        format->setLenient(false);
        format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    }
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition position(0);
    UDate date = format->parse(value, position);
    // The whole text must be consumed, so trailing characters after a valid stamp give none.
    if (position.getErrorIndex() >= 0 || position.getIndex() != value.length())
        return std::nullopt;
    // ICU dates count milliseconds since 1970, hence the division.
    return fromUnixSeconds(date / 1000.0);
}

namespace {

// The reply, strictly typed: a member of the wrong type makes it unreadable.
std::optional<CodexResetCredits> decodeReply(const std::string& body) {
    auto reply = JSONFileText::parse(body);
    if (!reply.is_object())
        return std::nullopt;
    // An integer "available_count" takes priority over counting the credits. A non-integer value
    // such as 2.5 makes the whole reply unreadable.
    std::optional<std::int64_t> count;
    auto countMember = reply.find("available_count");
    if (countMember != reply.end() && !countMember->is_null()) {
        if (!countMember->is_number_integer())
            return std::nullopt;
        count = countMember->get<std::int64_t>();
    }
    std::int64_t available = 0;
    std::vector<Date> expiries;
    auto credits = reply.find("credits");
    if (credits != reply.end() && !credits->is_null()) {
        if (!credits->is_array())
            return std::nullopt;
        for (const auto& credit : *credits) {
            if (!credit.is_object())
                return std::nullopt;
            std::optional<std::string> status, expiresAt;
            for (auto [name, target] : {std::pair{"status", &status}, std::pair{"expires_at", &expiresAt}}) {
                auto it = credit.find(name);
                if (it == credit.end() || it->is_null())
                    continue;
                if (!it->is_string())
                    return std::nullopt;
                *target = it->get<std::string>();
            }
            // Only credits with status "available" are counted and give expiries; a missing status
            // skips the credit. For example, two available credits and one used credit, with no
            // "available_count", give a count of 2.
            if (status != "available")
                continue;
            ++available;
            // An absent or unparseable expiry still counts the credit but adds no date.
            if (expiresAt)
                if (auto date = CodexResetCreditsClient::parseDate(*expiresAt))
                    expiries.push_back(*date);
        }
    }
    std::sort(expiries.begin(), expiries.end());
    return CodexResetCredits{count.value_or(available), std::move(expiries)};
}

} // namespace

std::optional<CodexResetCredits> CodexResetCreditsClient::fetchForAccount(const std::string& accountKey,
                                                                          const HttpClient& http) {
    auto auth = readAuth();
    // The key check stops a fetch scheduled for one account from running with another account's
    // token.
    if (!auth || auth->key != accountKey)
        return std::nullopt;
    // Nothing is fetched when no codex executable is on the search path.
    if (!Shell::which("codex"))
        return std::nullopt;
    HttpRequest request;
    request.url = endpoint();
    request.timeout = std::chrono::seconds(15);
    request.headers = {{"Authorization", "Bearer " + auth->token},
                       {"ChatGPT-Account-ID", auth->account},
                       {"OpenAI-Beta", "codex-1"},
                       {"originator", "Codex Desktop"}};
    HttpResponse response = http.send(request);
    if (response.error != HttpError::none || response.statusCode != 200)
        return std::nullopt;
    return decodeReply(response.body);
}

CodexResetCreditsClient CodexResetCreditsClient::live() {
    CodexResetCreditsClient client;
    client.currentKey = []() -> std::optional<std::string> {
        auto auth = readAuth();
        return auth ? std::optional<std::string>(auth->key) : std::nullopt;
    };
    // The client owns its request threads: letting go of the last copy waits for one in flight.
    client.fetch = [workers = std::make_shared<WorkerThreads>()](std::string key, Completion completion) {
        // The worker calls fetchForAccount with the shared HTTP client. It passes the result,
        // including none, to the completion when one was given.
        workers->start([key = std::move(key), completion = std::move(completion)] {
            auto result = fetchForAccount(key);
            if (completion)
                completion(std::move(result));
        });
    };
    return client;
}

} // namespace lumetra
