/*
 * Reads the "extra_usage" object of an account-limits reply into a record in major currency units,
 * and turns amounts into display text with ICU. parse checks the code against ICU's ISO currency
 * list, takes ICU's fraction digits as the minor-unit scale and divides the reported amounts by
 * it. formatted builds an ICU currency formatter from the stored code.
 */
#include "core/Models/ClaudeExtraUsage.h"

#include "core/Platform/Text.h"

#include <unicode/numberformatter.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>

#include <cmath>
#include <memory>

namespace lumetra {

namespace {

// Walks ICU's whole ISO list on every call; any ICU failure answers false, which makes parse
// refuse the reply.
bool isISOCurrency(const std::string& code) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UEnumeration, decltype(&uenum_close)> all(ucurr_openISOCurrencies(UCURR_ALL, &status),
                                                              uenum_close);
    if (U_FAILURE(status) || !all)
        return false;
    int32_t length = 0;
    while (const char* next = uenum_next(all.get(), &length, &status)) {
        if (U_FAILURE(status))
            return false;
        if (code == std::string_view(next, static_cast<size_t>(length)))
            return true;
    }
    return false;
}

// Fraction digits a currency formatter shows for the code (2 for most, 0 for yen).
std::optional<int> fractionDigits(const std::string& code) {
    icu::UnicodeString ucode = icu::UnicodeString::fromUTF8(code);
    UErrorCode status = U_ZERO_ERROR;
    // A failure or a negative count means ICU cannot place the code, giving none.
    int32_t digits = ucurr_getDefaultFractionDigits(ucode.getTerminatedBuffer(), &status);
    if (U_FAILURE(status) || digits < 0)
        return std::nullopt;
    return digits;
}

// Minor units in the reply, major units in the record.
std::optional<double> amount(const nlohmann::json& object, const char* key, double scale) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) // booleans are not numbers here
        return std::nullopt;
    double value = it->get<double>();
    // Negative and non-finite amounts are refused; with two fraction digits the scale is 100, so
    // 1250 becomes 12.5.
    if (!std::isfinite(value) || value < 0)
        return std::nullopt;
    return value / scale;
}

// A double as plain default text ("12.5", "12.0").
std::string plainNumber(double value) {
    std::string text = Text::number(value);
    // ".0" is added only when the text has no point or exponent, so "12" becomes "12.0";
    // non-finite values are left as printed.
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::optional<ClaudeExtraUsage> ClaudeExtraUsage::parse(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    auto extra = json.find("extra_usage");
    if (extra == json.end() || !extra->is_object())
        return std::nullopt;
    auto currencyIt = extra->find("currency");
    if (currencyIt == extra->end() || !currencyIt->is_string())
        return std::nullopt;
    // Upper-casing first lets "gbp" pass and be stored as "GBP"; the two codes named here are
    // refused before the list is searched.
    std::string code = Text::uppercased(currencyIt->get_ref<const std::string&>());
    if (code == "XXX" || code == "XTS" || !isISOCurrency(code))
        return std::nullopt;
    auto digits = fractionDigits(code);
    if (!digits)
        return std::nullopt;
    double scale = std::pow(10.0, *digits);

    auto used = amount(*extra, "used_credits", scale);
    // An unusable used amount refuses the whole record, while an unusable monthly limit only
    // leaves limitAmount empty; enabled holds only for a literal boolean true.
    if (!used)
        return std::nullopt;
    ClaudeExtraUsage result;
    result.usedAmount = *used;
    auto enabled = extra->find("is_enabled");
    result.enabled = enabled != extra->end() && enabled->is_boolean() && enabled->get<bool>();
    result.limitAmount = amount(*extra, "monthly_limit", scale);
    result.currency = code;
    return result;
}

std::string ClaudeExtraUsage::formatted(double value) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString ucode = icu::UnicodeString::fromUTF8(currency);
    icu::CurrencyUnit unit(ucode.getTerminatedBuffer(), status);
    if (U_SUCCESS(status)) {
        // The British English locale sets symbol placement and separators; if ICU fails or gives
        // empty text, the code and the plainNumber text are joined instead, e.g. "GBP 12.5".
        auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale("en_GB")).unit(unit);
        icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
        if (U_SUCCESS(status) && !text.isEmpty()) {
            std::string out;
            text.toUTF8String(out);
            return out;
        }
    }
    return currency + " " + plainNumber(value);
}

} // namespace lumetra
