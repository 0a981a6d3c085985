#pragma once

#include <functional>
#include <optional>

namespace lumetra {

// The settings source the application state hands to a provider: called on the main thread, returns
// the merged current settings or none. The Claude provider takes a
// CurrentSettingsSource<ClaudeEstimator::CurrentSettings>.
template <typename Settings> using CurrentSettingsSource = std::function<std::optional<Settings>()>;

} // namespace lumetra
