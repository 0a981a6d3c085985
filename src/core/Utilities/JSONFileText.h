#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace lumetra::JSONFileText {

// The text of one of the app's own JSON files: compact, or pretty-printed with a two-space indent when
// `indent` is given. Keys come out sorted. Every "/" in a string is written as "\/", the form these
// files have always used; readers accept both.
std::string dump(const nlohmann::json& json, int indent = -1);

} // namespace lumetra::JSONFileText
