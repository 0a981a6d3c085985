#pragma once

#include "core/App/AppState.h"
#include "core/Presenters/ProviderSummaryPresenter.h"

#include <optional>
#include <string>

namespace lumetra {

// What the application state gives the provider summary card and its freshness line, read from the
// published values of the last applied refresh. Main thread only.
std::optional<std::string> freshnessLabel(const AppState& state, Provider provider, Date now);
ProviderSummaryInput providerSummaryInput(const AppState& state, Provider provider, Date now,
                                          const std::string& timeZone);

} // namespace lumetra
