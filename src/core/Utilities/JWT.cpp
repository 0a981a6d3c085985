/*
 * Reads a token's payload without checking anything else: splits at dots, takes the second
 * non-empty piece, turns base64url into padded standard base64, decodes it and parses the bytes
 * through JSONFileText::parse, keeping only a JSON object.
 */
#include "core/Utilities/JWT.h"

#include "core/Platform/Crypto.h"
#include "core/Utilities/JSONFileText.h"

#include <string>
#include <vector>

namespace lumetra::JWT {

std::optional<nlohmann::json::object_t> claims(std::string_view token) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= token.size()) {
        std::size_t dot = token.find('.', start);
        if (dot == std::string_view::npos)
            dot = token.size();
        // Empty pieces are dropped, so "a..b" yields a and b, and b is read as the payload.
        if (dot > start)
            pieces.push_back(token.substr(start, dot - start));
        start = dot + 1;
    }
    if (pieces.size() < 2)
        return std::nullopt;

    std::string payload(pieces[1]);
    for (char& c : payload) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    while (payload.size() % 4 != 0)
        payload.push_back('=');
    // Padding is only allowed at the end, at most two characters.
    const std::size_t firstPad = payload.find('=');
    // A length that leaves 1 over a multiple of 4 needs three "=" and is refused, as is a "=" the
    // token itself put before other characters.
    if (firstPad != std::string::npos &&
        (payload.find_first_not_of('=', firstPad) != std::string::npos || payload.size() - firstPad > 2))
        return std::nullopt;

    auto bytes = Crypto::base64Decode(payload);
    if (!bytes)
        return std::nullopt;
    auto json = JSONFileText::parse(*bytes);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json.get<nlohmann::json::object_t>();
}

} // namespace lumetra::JWT
