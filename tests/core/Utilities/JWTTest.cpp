/*
 * Checks that JWT::claims decodes the second dot-separated piece of a token as base64url JSON and
 * returns it only when it is an object. Padding already present, a missing signature and empty
 * pieces are tolerated. Characters outside the alphabet, padding inside the piece and non-object
 * payloads are refused. segment builds pieces in the unpadded url-safe form tokens carry.
 */
#include "core/Utilities/JWT.h"
#include "core/Platform/Crypto.h"

#include <gtest/gtest.h>

using namespace lumetra;

namespace {

// base64url without padding, as tokens carry it.
std::string segment(const std::string& json) {
    std::string text = Crypto::base64Encode(json);
    for (char& c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

} // namespace

TEST(JWT, Claims) {
    // "~~~" and "???" encode to bytes that need the url-safe characters.
    const std::string payload =
        R"({"email":"dev@example.com","n":1.5,"ok":true,"x":null,"a":[1],"o":{"k":"~~~???"},"p":12})";
    const std::string body = segment(payload);
    // The payload's length makes its encoding need padding, which the padded variant adds back.
    ASSERT_NE(body.size() % 4, 0u);
    std::string padded = body;
    while (padded.size() % 4)
        padded.push_back('=');

    const auto expected = nlohmann::json::parse(payload).get<nlohmann::json::object_t>();
    struct Case {
        const char* name;
        std::string token;
        bool decodes;
    } cases[] = {
        {"three parts", "eyJhbGciOiJIUzI1NiJ9." + body + ".c2ln", true},
        {"padding already present", "h." + padded + ".s", true},
        {"no signature", "h." + body, true},
        {"empty pieces dropped", ".h.." + body + "..s", true},
        {"no dot", body, false},
        {"single piece", "h.", false},
        {"array", "h." + segment("[1,2]") + ".s", false},
        {"bare number", "h." + segment("42") + ".s", false},
        {"not JSON", "h." + segment("{email") + ".s", false},
        {"outside the alphabet", "h." + body.substr(0, 4) + "*" + body.substr(4) + ".s", false},
        {"white space", "h." + body.substr(0, 4) + " " + body.substr(4) + ".s", false},
        {"padding inside", "h." + body.substr(0, 2) + "==" + body.substr(2) + ".s", false},
        {"empty", "", false},
    };
    // In "empty pieces dropped" the pieces left after dropping empty ones are h, the payload and
    // s, so the payload is still second.
    for (const auto& c : cases) {
        auto claims = JWT::claims(c.token);
        EXPECT_EQ(claims.has_value(), c.decodes) << c.name;
        // Only decoding cases compare claims, against the payload parsed as an object.
        if (claims && c.decodes) {
            EXPECT_EQ(*claims, expected) << c.name;
        }
    }
}
