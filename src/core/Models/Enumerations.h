/*
 * Gives every enumeration a table of raw names indexed by case value, and builds on it the name
 * lookups, case lists, the supported-provider list and the JSON conversion. Each table must list
 * its cases in declaration order, because rawValue and fromRaw use the enum's integer value as the
 * index.
 */
#pragma once

#include "core/Models/ProviderFacts.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumetra {

// The closed vocabularies shared by every part of the system. Raw values equal the case names. `Provider`
// is declared with the providers' facts.
enum class WindowKind { fiveHour, sevenDay, weekly, monthly, unknown };
enum class ForecastBasis { last30m, last1h, last3h, last6h, last24h, sinceWindowStart, smart };
enum class ForecastStatus { noData, safe, watch, risky, limitLikely, limited, unknown };
enum class SourceConfidence { low, medium, high };

// Left undefined, so using rawValue, fromRaw or allCases with a type that has no table fails to
// compile.
template <typename E> struct EnumNames;

// Class template argument deduction sizes the array from the arguments; writing each as
// std::string_view keeps the element type string_view rather than const char*.
#define LUMETRA_ENUM_NAMES(Type, ...)                                                                        \
    template <> struct EnumNames<Type> { static constexpr std::array names{__VA_ARGS__}; };

// Provider's names come from the provider facts table rather than from a list here.
template <> struct EnumNames<Provider> { static constexpr std::array names = kProviderRawValues; };
LUMETRA_ENUM_NAMES(WindowKind, std::string_view("fiveHour"), std::string_view("sevenDay"),
                   std::string_view("weekly"), std::string_view("monthly"), std::string_view("unknown"))
LUMETRA_ENUM_NAMES(ForecastBasis, std::string_view("last30m"), std::string_view("last1h"),
                   std::string_view("last3h"), std::string_view("last6h"), std::string_view("last24h"),
                   std::string_view("sinceWindowStart"), std::string_view("smart"))
LUMETRA_ENUM_NAMES(ForecastStatus, std::string_view("noData"), std::string_view("safe"),
                   std::string_view("watch"), std::string_view("risky"), std::string_view("limitLikely"),
                   std::string_view("limited"), std::string_view("unknown"))
LUMETRA_ENUM_NAMES(SourceConfidence, std::string_view("low"), std::string_view("medium"),
                   std::string_view("high"))

template <typename E> constexpr std::string_view rawValue(E value) {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

template <typename E> std::string rawString(E value) {
    return std::string(rawValue(value));
}

// Exact, case-sensitive match of a raw value.
template <typename E> std::optional<E> fromRaw(std::string_view text) {
    // A linear scan; the first matching index is cast back to the enum, so "FiveHour" or "
    // fiveHour" yields none.
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text)
            return static_cast<E>(i);
    return std::nullopt;
}

// Every case in declaration order.
template <typename E> constexpr auto allCases() {
    constexpr std::size_t n = EnumNames<E>::names.size();
    std::array<E, n> cases{};
    for (std::size_t i = 0; i < n; ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

// codex, claude, grok: the providers that stored settings can enable and the connection probes walk.
inline constexpr auto kSupportedProviders = [] {
    // Counts the qualifying facts first so the array can be sized at compile time, then fills it
    // in kProviderFacts order; a fact qualifies only when it has a quota provider and is
    // connectable.
    constexpr auto count = [] {
        std::size_t n = 0;
        for (const auto& facts : kProviderFacts)
            n += facts.quota && facts.connectable;
        return n;
    }();
    std::array<Provider, count> providers{};
    std::size_t i = 0;
    for (const auto& facts : kProviderFacts)
        if (facts.quota && facts.connectable)
            providers[i++] = *facts.quota;
    return providers;
}();

// JSON: a single string holding the raw value; anything else fails to decode.
template <typename E> void enumToJson(nlohmann::json& j, E value) {
    j = rawString(value);
}
// Both failures throw std::invalid_argument rather than a nlohmann exception type, so a caller
// decoding these values must catch that.
template <typename E> void enumFromJson(const nlohmann::json& j, E& value) {
    if (!j.is_string())
        throw std::invalid_argument("expected a string");
    auto parsed = fromRaw<E>(j.get_ref<const std::string&>());
    if (!parsed)
        throw std::invalid_argument("unknown raw value");
    value = *parsed;
}

// Defining to_json and from_json in this namespace lets nlohmann find them by argument-dependent
// lookup for assignment and get<T>().
#define LUMETRA_ENUM_JSON(Type)                                                                              \
    inline void to_json(nlohmann::json& j, Type v) {                                                         \
        enumToJson(j, v);                                                                                    \
    }                                                                                                        \
    inline void from_json(const nlohmann::json& j, Type& v) {                                                \
        enumFromJson(j, v);                                                                                  \
    }

LUMETRA_ENUM_JSON(Provider)
LUMETRA_ENUM_JSON(WindowKind)
LUMETRA_ENUM_JSON(ForecastBasis)
LUMETRA_ENUM_JSON(ForecastStatus)
LUMETRA_ENUM_JSON(SourceConfidence)

} // namespace lumetra
