/*
 * Builds token strings in the three-part JWT shape from a claims object: a fixed header naming no
 * signing algorithm, the claims as compact JSON, and a constant third segment, joined by dots.
 */
#include "support/CodexAuth.h"

#include "core/Platform/Crypto.h"

#include <algorithm>

namespace lumetra::testing {

namespace {
std::string base64URL(const std::string& data) {
    std::string text = Crypto::base64Encode(data);
    // Swapping '+' and '/' and stripping the '=' padding turns standard base64 into the URL-safe,
    // unpadded form that JWT segments use.
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    text.erase(std::remove(text.begin(), text.end(), '='), text.end());
    return text;
}
} // namespace

std::string unsignedJWT(const nlohmann::json& claims) {
    return base64URL(R"({"alg":"none","typ":"JWT"})") + "." + base64URL(claims.dump()) + ".c2ln";
}

} // namespace lumetra::testing
