#pragma once

#include <string>
#include <string_view>

namespace lumetra::FeedbackSectionPresenter {

inline constexpr const char* kReport = "Report a bug or suggestion";
inline constexpr const char* kCaption = "Opens your email app.";

// "Lumetra feedback (v1.2.0)"; an empty version reads "?".
std::string subject(std::string_view version);
// The prompt, two blank lines, then "---" and "App v<version> · <system>".
std::string body(std::string_view version, std::string_view system);

// `text` with every byte percent-encoded except letters, digits and "-._~!$'()*,;:@/?". Unlike a plain
// query encoding it also encodes "&", "=", "+" and "#", so a value can never end the field it stands in,
// start another, or lose its plus signs to spaces.
std::string percentEncoded(std::string_view text);
// The "mailto:" link to `address` with the subject and body filled in.
std::string mailLink(std::string_view address, std::string_view version, std::string_view system);

} // namespace lumetra::FeedbackSectionPresenter
