#pragma once

#include "core/Platform/Clock.h"
#include "core/Utilities/JSONFileText.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::JSONLines {

// Compact JSON text of one value on one line, without the terminating line feed: "/" unescaped,
// U+0085, U+2028 and U+2029 escaped (readers split lines there), invalid UTF-8 replaced. None when the
// value holds a non-finite number.
std::optional<std::string> encodeLine(const nlohmann::json& value);

// Calls `line` with every line of `text`, trimmed of horizontal white space, skipping empty ones.
// Lines end at LF, CR, CRLF, U+0085, U+2028 and U+2029.
void forEachLine(std::string_view text, const std::function<void(std::string_view)>& line);

// Every value that decodes from the lines of `text`, in order; undecodable lines are skipped.
template <typename T>
std::vector<T> decodeLines(std::string_view text,
                           const std::function<std::optional<T>(const nlohmann::json&)>& decode) {
    std::vector<T> values;
    forEachLine(text, [&](std::string_view line) {
        nlohmann::json j = JSONFileText::parse(line);
        if (j.is_discarded())
            return;
        if (auto value = decode(j))
            values.push_back(std::move(*value));
    });
    return values;
}

// The one parser for dates written by other programs: RFC 3339 (fraction and offset optional) or a
// number of seconds since 1970, read as milliseconds when greater than 5e9.
std::optional<Date> parseDate(std::string_view text);

// A date member as the journal decoder reads it: a string through parseDate, or a number of seconds
// (milliseconds above 5e9). None means "Unrecognised date".
std::optional<Date> decodeDate(const nlohmann::json& value);
nlohmann::json encodeDate(Date date);

} // namespace lumetra::JSONLines
