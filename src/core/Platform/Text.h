#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::Text {

// ASCII case mapping: the raw values and keys it is used on are ASCII.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Unicode-aware lower case (ICU, root locale), for user-visible or foreign text.
std::string lowercasedUnicode(std::string_view text);
std::string_view trimmed(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view needle);
std::vector<std::string_view> split(std::string_view text, char separator);
// Locale-independent number text: the shortest form that reads back as the same double.
std::string number(double value);
// Locale-independent parse of the whole text as a double.
std::optional<double> parseDouble(std::string_view text);
std::optional<long long> parseInteger(std::string_view text);
// The system's words for an error number, lower case first so that they follow others: "permission
// denied".
std::string errorText(int error);

} // namespace lumetra::Text
