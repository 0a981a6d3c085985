#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace lumetra::testing {

// An unsigned JSON Web Token carrying `claims`, as Codex stores them in auth.json.
std::string unsignedJWT(const nlohmann::json& claims);

} // namespace lumetra::testing
