#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace lumetra::JSONFileText {

// The text of one of the app's own JSON files: compact, or pretty-printed with a two-space indent when
// `indent` is given. Keys come out sorted. Every "/" in a string is written as "\/", the form these
// files have always used; readers accept both.
std::string dump(const nlohmann::json& json, int indent = -1);

// How deep arrays and objects may nest in JSON we read. Far beyond anything a real file, reply or
// message holds, and far below what overflows a stack: nlohmann's value and its writer recurse per level.
inline constexpr std::size_t kMaxDepth = 512;

// Whether arrays and objects in `text` nest deeper than `maxDepth`: one pass over the bytes, skipping
// strings, without building anything.
bool nestedTooDeep(std::string_view text, std::size_t maxDepth = kMaxDepth);

// Every JSON that comes from outside (other programs' files, HTTP replies, a child's messages, our own
// stored files) is parsed here: a text nested deeper than kMaxDepth is refused before the parser sees it.
// A discarded value on any failure, as nlohmann's non-throwing parse gives; `tooDeep`, when given, tells
// a refusal for depth apart from other failures.
nlohmann::json parse(std::string_view text, bool* tooDeep = nullptr);

} // namespace lumetra::JSONFileText
