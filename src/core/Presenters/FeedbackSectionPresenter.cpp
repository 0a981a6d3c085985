/*
 * Builds the feedback email's subject, body and mailto link, percent-encoding each part through
 * one encoder. An empty version shows as "?" in both subject and body.
 */
#include "core/Presenters/FeedbackSectionPresenter.h"

namespace lumetra::FeedbackSectionPresenter {

namespace {

std::string_view shownVersion(std::string_view version) {
    return version.empty() ? std::string_view("?") : version;
}

bool keptAsIs(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // '%' is not in this set, so a literal percent sign is always encoded and cannot be read as
    // the start of an escape.
    return std::string_view("-._~!$'()*,;:@/?").find(char(c)) != std::string_view::npos;
}

} // namespace

std::string subject(std::string_view version) {
    return "Lumetra feedback (v" + std::string(shownVersion(version)) + ")";
}

std::string body(std::string_view version, std::string_view system) {
    return "What happened, or what you'd like next:\n\n\n---\nApp v" + std::string(shownVersion(version)) +
           " \u00b7 " + std::string(system);
}

std::string percentEncoded(std::string_view text) {
    // Each encoded byte becomes '%' plus two uppercase hex digits, high nibble first; a space
    // gives "%20", and bytes of multi-byte UTF-8 are encoded one at a time.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptAsIs(c)) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xF];
        }
    }
    return encoded;
}

// The address is encoded too, so an '@' stays as it is but a '?' in the address would remain,
// while '&' or '=' would be escaped.
std::string mailLink(std::string_view address, std::string_view version, std::string_view system) {
    return "mailto:" + percentEncoded(address) + "?subject=" + percentEncoded(subject(version)) +
           "&body=" + percentEncoded(body(version, system));
}

} // namespace lumetra::FeedbackSectionPresenter
