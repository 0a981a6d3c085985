#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace lumetra::JWT {

// The payload claims of a JSON Web Token. Decoding only: the signature is not checked, so the claims
// serve to label and tell accounts apart, never to trust anything. None when the payload is not a
// base64url JSON object.
std::optional<nlohmann::json::object_t> claims(std::string_view token);

} // namespace lumetra::JWT
