/*
 * Turns JSON values into single lines and back, and reads dates out of them. encodeLine refuses
 * non-finite numbers, dumps compactly and escapes U+0085, U+2028 and U+2029, the three non-ASCII
 * characters at which forEachLine also ends a line, so a value written one way is read back as one
 * line. forEachLine splits at those and at LF, CR and CRLF, trims horizontal white space from each
 * piece and passes on the non-empty ones. parseDate tries an exact reader for UTC ISO 8601 first,
 * then two ICU patterns with offsets, then a plain number; decodeDate sends JSON strings and
 * numbers to it.
 */
#include "core/Utilities/JSONLines.h"

#include "core/Platform/Text.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

namespace lumetra::JSONLines {

namespace {

// Only floats can be non-finite; arrays and objects are searched through every element or member
// value.
bool allFinite(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
        for (const auto& item : value)
            if (!allFinite(item))
                return false;
        return true;
    default:
        return true;
    }
}

// Exact reader for "yyyy-MM-ddTHH:mm:ss[.fff]Z"; month and hour overflow carry arithmetically.
std::optional<Date> fastUTCISO8601(std::string_view s) {
    const size_t n = s.size();
    // Twenty characters is the shortest accepted form, "1970-01-01T00:00:00Z", so every index up
    // to 19 read below exists.
    if (n < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' ||
        s[16] != ':')
        return std::nullopt;
    // Reads exactly `count` digits into `out`; a sign or any other character fails it.
    auto digits = [&](size_t from, size_t count, long long& out) {
        out = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    long long year, month, day, hour, minute, second;
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || !digits(11, 2, hour) ||
        !digits(14, 2, minute) || !digits(17, 2, second))
        return std::nullopt;
    size_t p = 19;
    double fraction = 0;
    if (s[19] == '.') {
        p = 20;
        double factor = 0.1;
        while (p < n && s[p] >= '0' && s[p] <= '9') {
            fraction += (s[p] - '0') * factor;
            factor *= 0.1;
            ++p;
        }
    }
    // The "Z" must be the last character: an offset such as "+02:00" fails here and is left to the
    // ICU patterns.
    if (p != n - 1 || (s[p] != 'Z' && s[p] != 'z'))
        return std::nullopt;
    // Counts days since 1970 with years that start in March, so a leap day ends its year; each era
    // is 400 years of 146097 days. Traced for 1970-01-01: y 1969, era 4, yoe 369, mp 10, doy 306,
    // doe 135080, days 584388 + 135080 - 719468 = 0. Month 13 of 2023 keeps y at 2023 with mp 10
    // and so lands in January 2024.
    long long y = month <= 2 ? year - 1 : year;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long mp = month > 2 ? month - 3 : month + 9;
    long long doy = (153 * mp + 2) / 5 + day - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long long days = era * 146097 + doe - 719468;
    // Hours, minutes and seconds are added as plain counts, so hour 24 becomes the next day's
    // midnight.
    double seconds = static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
    return fromUnixSeconds(seconds);
}

std::optional<Date> parseWithPattern(std::string_view text, const char* pattern) {
    // ICU's parser divides by zero (SIGFPE) on a run of some 35 digits, as in a long fraction of a second,
    // and reads runs past 18 digits wrongly anyway: no date has one.
    std::size_t digits = 0;
    for (char c : text) {
        // Counts the current run of consecutive digits; any other character resets it.
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        if (digits > 18)
            return std::nullopt;
    }
    // One formatter per thread and pattern: ICU formatters are not safe to share while parsing.
    struct Formatter {
        std::unique_ptr<icu::SimpleDateFormat> format;
    };
    // Keyed by the pattern text; an entry whose construction failed keeps a null formatter and is
    // built again on the next call.
    thread_local std::map<std::string, Formatter> formatters;
    auto& entry = formatters[pattern];
    if (!entry.format) {
        UErrorCode status = U_ZERO_ERROR;
        entry.format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern, -1, US_INV),
                                                               icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) {
            entry.format.reset();
            return std::nullopt;
        }
        // Strict parsing rejects out-of-range fields such as month 13, which the fast reader would
        // carry instead.
        entry.format->setLenient(false);
        entry.format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    }
    icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    UDate value = entry.format->parse(input, position);
    // Anything left unparsed, such as trailing text, refuses the whole string rather than giving a
    // partial date.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    // ICU gives milliseconds since 1970.
    return fromUnixSeconds(value / 1000.0);
}

std::optional<Date> fromNumber(double x) {
    if (!std::isfinite(x))
        return std::nullopt;
    // 5e9 seconds falls in the 22nd century, so a larger number is taken as milliseconds: 1.7e12
    // becomes 1.7e9 seconds.
    return fromUnixSeconds(x > 5e9 ? x / 1000.0 : x);
}

} // namespace

std::optional<std::string> encodeLine(const nlohmann::json& value) {
    if (!allFinite(value))
        return std::nullopt;
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out.push_back(' ');
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            out += "\\u0085";
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

void forEachLine(std::string_view text, const std::function<void(std::string_view)>& line) {
    auto emit = [&](std::string_view raw) {
        // Horizontal white space: space, tab and the Unicode space separators (Zs) in UTF-8.
        auto leading = [](std::string_view s) -> size_t {
            if (s.empty())
                return 0;
            unsigned char c = static_cast<unsigned char>(s[0]);
            if (c == ' ' || c == '\t')
                return 1;
            if (c == 0xC2 && s.size() >= 2 && static_cast<unsigned char>(s[1]) == 0xA0)
                return 2;
            if (s.size() >= 3) {
                unsigned char c1 = static_cast<unsigned char>(s[1]), c2 = static_cast<unsigned char>(s[2]);
                if (c == 0xE1 && c1 == 0x9A && c2 == 0x80)
                    return 3; // U+1680
                // U+2000 to U+200A are the bytes E2 80 80 to E2 80 8A.
                if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xAF))
                    return 3; // U+2000-200A, U+202F
                if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F)
                    return 3; // U+205F
                if (c == 0xE3 && c1 == 0x80 && c2 == 0x80)
                    return 3; // U+3000
            }
            return 0;
        };
        auto trailing = [&](std::string_view s) -> size_t {
            // Tries the last 1, 2 and 3 bytes as one white-space character, so a multi-byte space
            // at the end is removed whole.
            for (size_t k : {size_t(1), size_t(2), size_t(3)}) {
                if (s.size() >= k && leading(s.substr(s.size() - k)) == k)
                    return k;
            }
            return 0;
        };
        while (size_t k = leading(raw))
            raw.remove_prefix(k);
        while (size_t k = trailing(raw))
            raw.remove_suffix(k);
        if (!raw.empty())
            line(raw);
    };
    size_t start = 0;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t terminator = 0;
        if (c == '\n')
            terminator = 1;
        else if (c == '\r')
            terminator = (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
        else if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == 0x85)
            terminator = 2;
        else if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text[i + 2]) == 0xA9))
            terminator = 3;
        if (terminator) {
            emit(text.substr(start, i - start));
            i += terminator;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last terminator is a line too; text that ends in a terminator leaves start at
    // n and adds nothing.
    if (start < n)
        emit(text.substr(start));
}

std::optional<Date> parseDate(std::string_view text) {
    if (auto date = fastUTCISO8601(text))
        return date;
    if (auto date = parseWithPattern(text, "yyyy-MM-dd'T'HH:mm:ss.SSSXXX"))
        return date;
    if (auto date = parseWithPattern(text, "yyyy-MM-dd'T'HH:mm:ssXXX"))
        return date;
    // A plain number string, as epoch times are often written, is read like a JSON number.
    if (auto x = Text::parseDouble(text))
        return fromNumber(*x);
    return std::nullopt;
}

std::optional<Date> decodeDate(const nlohmann::json& value) {
    if (value.is_string())
        return parseDate(value.get_ref<const std::string&>());
    if (value.is_number())
        return fromNumber(value.get<double>());
    // Booleans, null, arrays and objects are never dates.
    return std::nullopt;
}

nlohmann::json encodeDate(Date date) {
    return formatISO8601(date);
}

} // namespace lumetra::JSONLines
