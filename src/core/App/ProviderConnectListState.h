#pragma once

#include "core/App/AppState.h"
#include "core/Presenters/ProviderConnectListPresenter.h"

namespace lumetra {

// The connection list's inputs from the application state's published values, the Antigravity
// freshness evaluated at `now`.
ProviderConnectListPresenter::Inputs providerConnectListInputs(const AppState& state,
                                                               std::vector<Provider> providers, Date now);

} // namespace lumetra
