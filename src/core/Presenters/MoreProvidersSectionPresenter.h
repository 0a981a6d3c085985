#pragma once

#include <string>
#include <vector>

namespace lumetra::MoreProvidersSectionPresenter {

inline constexpr const char* kSymbol = "plus.circle";
// The card's own text size.
inline constexpr double kNameSize = 12;
inline constexpr const char* kComingSoon = "coming soon";
inline constexpr double kComingSoonSize = 10;

// The tools announced but not yet read, one row each, in order.
const std::vector<std::string>& names();

} // namespace lumetra::MoreProvidersSectionPresenter
